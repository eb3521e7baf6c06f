#include "net/server/content_type.h"

#include <QHash>
#include <QMimeDatabase>

namespace vantelo {

QByteArray contentTypeFor(QByteArrayView fileName)
{
    const qsizetype slash = fileName.lastIndexOf('/');
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0 || dot < slash)
        return QByteArrayLiteral("application/binary");
    const QByteArrayView extension = fileName.sliced(dot + 1);
    const auto is = [extension](const char *name) { return extension.compare(name, Qt::CaseInsensitive) == 0; };
    if (is("htm") || is("html"))
        return QByteArrayLiteral("text/html");
    if (is("jpg") || is("jpeg"))
        return QByteArrayLiteral("image/jpeg");

    // An extension maps to the same type for the life of the program, and asking the
    // database is far dearer than answering the request; all connections share one thread.
    static QHash<QByteArray, QByteArray> known;
    const QByteArray key = extension.toByteArray().toLower();
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + QString::fromUtf8(key),
                                                           QMimeDatabase::MatchExtension);
    const QByteArray name = type.isValid() && !type.isDefault() ? type.name().toLatin1()
                                                                : QByteArrayLiteral("application/binary");
    known.insert(key, name);
    return name;
}

} // namespace vantelo
