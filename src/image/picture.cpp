/*
 * Loads picture files by extension and gives their pixels through one type that holds nothing, a
 * decoded image or a JPEG object. LoadPicture picks the route, and TPicture's methods then ask the
 * variant which kind it holds.
 */
#include "image/picture.h"

#include "image/jpeg_image.h"
#include "os/errors.h"
#include "os/read_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace vantelo {

namespace {

TPicture loadJpeg(const QString &fileName)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(fileName);
    return TPicture(std::move(jpeg));
}

TPicture loadWithReader(const QString &fileName, const char *format)
{
    QByteArray bytes = readWholeFile(fileName);
    // QBuffer works on this very array, not a copy, so bytes must stay alive and unchanged until
    // the reader is done.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage picture = reader.read();
    if (picture.isNull()) {
        throw Error(QStringLiteral("Cannot read the picture in \"%1\". %2")
                        .arg(QFileInfo(fileName).absoluteFilePath(), reader.errorString()));
    }
    return TPicture(std::move(picture));
}

} // namespace

TPicture::TPicture(QImage picture) : m_picture(std::move(picture)) {}

TPicture::TPicture(TJPEGImage jpeg) : m_picture(std::move(jpeg)) {}

bool TPicture::isEmpty() const
{
    if (const auto *image = std::get_if<QImage>(&m_picture))
        return image->isNull();
    if (const auto *jpeg = std::get_if<TJPEGImage>(&m_picture))
        return jpeg->Empty();
    return true;
}

QImage TPicture::decode(QSize minSize) const
{
    if (const auto *image = std::get_if<QImage>(&m_picture))
        return *image;
    // An empty JPEG has no header to parse, so it gives a null image here instead of a decoder
    // error.
    const auto *jpeg = std::get_if<TJPEGImage>(&m_picture);
    if (!jpeg || jpeg->Empty())
        return {};
    // The default QSize is -1 x -1 and counts as empty, as does 400 x 0; both decode at full size.
    return minSize.isEmpty() ? jpeg->decode() : jpeg->decode(minSize.width(), minSize.height());
}

TPicture LoadPicture(const QString &fileName)
{
    // The suffix is what follows the last dot: "a.old.JPG" gives "JPG", matched as "jpg". The
    // error below reports it in its original letter case.
    const QString extension = QFileInfo(fileName).suffix();
    const QString kind = extension.toLower();
    if (kind == u"jpg" || kind == u"jpeg" || kind == u"jpe" || kind == u"jfif")
        return loadJpeg(fileName);
    if (kind == u"bmp" || kind == u"png" || kind == u"gif" || kind == u"ico")
        return loadWithReader(fileName, kind.toLatin1().constData());
    throw UnknownExtensionError(extension);
}

} // namespace vantelo
