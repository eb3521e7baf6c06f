/*
 * Turns a picture file into a QImage, picking the decoder from the file name's extension alone.
 * JPEG names go to TJPEGImage; the other kinds are read whole into memory and decoded there by
 * QImageReader.
 */
#include "platform/picture.h"

#include "platform/errors.h"
#include "platform/jpeg_image.h"
#include "platform/read_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace vantelo {

namespace {

QImage loadJpeg(const QString &fileName)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(fileName);
    return jpeg.decode();
}

QImage loadWithReader(const QString &fileName, const char *format)
{
    QByteArray bytes = readWholeFile(fileName);
    // QBuffer keeps a pointer to bytes, so bytes must outlive buffer and reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage picture = reader.read();
    if (picture.isNull()) {
        throw Error(QStringLiteral("Cannot read the picture in \"%1\". %2")
                        .arg(QFileInfo(fileName).absoluteFilePath(), reader.errorString()));
    }
    return picture;
}

} // namespace

QImage LoadPicture(const QString &fileName)
{
    // The suffix follows the last dot: "a.b.PNG" gives "PNG", matched as "png", while the error
    // keeps the original case.
    const QString extension = QFileInfo(fileName).suffix();
    const QString kind = extension.toLower();
    if (kind == u"jpg" || kind == u"jpeg" || kind == u"jpe" || kind == u"jfif")
        return loadJpeg(fileName);
    if (kind == u"bmp" || kind == u"png" || kind == u"gif" || kind == u"ico")
        return loadWithReader(fileName, kind.toLatin1().constData());
    throw UnknownExtensionError(extension);
}

} // namespace vantelo
