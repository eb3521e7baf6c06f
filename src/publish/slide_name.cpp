/*
 * Splits a slide's file name into stem, number text and extension, and builds a name from such
 * parts.
 */
#include "publish/slide_name.h"

namespace vantelo {

namespace {

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

} // namespace

SlideName splitSlideName(const QString &fileName)
{
    SlideName name;
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Without a dot, dot is -1 and cannot exceed slash, so ext stays empty.
    if (dot > slash)
        name.ext = fileName.mid(dot);
    name.base = fileName.left(fileName.size() - name.ext.size());

    if (name.base.isEmpty())
        return name;
    const QChar c1 = name.base.back();
    // A non-digit is copied, not removed: "title.jpg" gives base "title" and number text "e".
    if (!isDigit(c1)) {
        name.numberText = c1;
        return name;
    }
    name.base.chop(1);
    name.numberText = c1;
    // At most one more digit moves over: "pic123" gives "pic1" and "23".
    if (!name.base.isEmpty() && isDigit(name.base.back())) {
        name.numberText.prepend(name.base.back());
        name.base.chop(1);
    }
    return name;
}

QString slideFileName(const QString &base, int number, const QString &ext)
{
    return base + QString::number(number) + ext;
}

} // namespace vantelo
