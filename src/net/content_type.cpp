#include "net/content_type.h"

#include <QHash>
#include <QMimeDatabase>

namespace vantelo {

QByteArray contentTypeFor(QByteArrayView fileName)
{
    const qsizetype slash = fileName.lastIndexOf('/');
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0 || dot < slash)
        return QByteArrayLiteral("application/binary");
    const QByteArray extension = fileName.sliced(dot + 1).toByteArray().toLower();
    if (extension == "htm" || extension == "html")
        return QByteArrayLiteral("text/html");
    if (extension == "jpg" || extension == "jpeg")
        return QByteArrayLiteral("image/jpeg");

    // An extension maps to the same type for the life of the program, and asking the
    // database is far dearer than answering the request; all connections share one thread.
    static QHash<QByteArray, QByteArray> known;
    if (const auto found = known.constFind(extension); found != known.cend())
        return *found;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + QString::fromUtf8(extension),
                                                           QMimeDatabase::MatchExtension);
    const QByteArray name = type.isValid() && !type.isDefault() ? type.name().toLatin1()
                                                                : QByteArrayLiteral("application/binary");
    known.insert(extension, name);
    return name;
}

} // namespace vantelo
