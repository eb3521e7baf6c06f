#include "publish/scale_jpeg.h"

#include "image/jpeg_image.h"
#include "os/atomic_file.h"
#include "toolkit/process_messages.h"

#include <QColor>
#include <QImage>

namespace vantelo {

namespace {

constexpr int PUBLISHED_QUALITY = 90;

QImage whitePicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Encodes bitmap (the stretched picture) as jpeg's settings say and writes it to target.
void writeStretched(TJPEGImage &jpeg, const QImage &bitmap, const QString &target, ScaledJpeg &outcome)
{
    jpeg.setCompressionQuality(PUBLISHED_QUALITY);
    jpeg.Assign(bitmap);
    try {
        QByteArray bytes = jpeg.encode();
        // The web server may be sending the old picture, or the folder is not writable:
        // viewers keep the old picture until a later step succeeds.
        if (writeFileAtomically(target, bytes) == 0) {
            outcome.written = true;
            outcome.bytes = std::move(bytes);
        }
    } catch (...) {
        // An encoding that fails leaves the old picture too.
    }
}

} // namespace

ScaledJpeg scaleJpeg(const QString &source, const QString &target, int height, int width)
{
    ScaledJpeg outcome = scaleJpegQuietly(source, target, height, width);
    if (outcome.written)
        ProcessMessages();
    return outcome;
}

ScaledJpeg scaleJpegQuietly(const QString &source, const QString &target, int height, int width)
{
    ScaledJpeg outcome;
    TJPEGImage jpeg;
    QImage bitmap;
    bool sized = false;
    try {
        jpeg.LoadFromFile(source);
        // The picture takes the view's size before the decode: a source that loads but
        // cannot be decoded is published as that size in white.
        sized = true;
        bitmap = jpeg.Stretched(width, height);
    } catch (...) {
        outcome.failure = std::current_exception();
        if (sized)
            bitmap = whitePicture(width, height);
    }

    writeStretched(jpeg, bitmap, target, outcome);
    return outcome;
}

ScaledJpeg scaleHeldQuietly(const TJPEGImage &held, const QString &target, int height, int width)
{
    ScaledJpeg outcome;
    QImage bitmap;
    try {
        bitmap = held.Stretched(width, height);
    } catch (...) {
        outcome.failure = std::current_exception();
        return outcome;
    }
    TJPEGImage jpeg;
    writeStretched(jpeg, bitmap, target, outcome);
    return outcome;
}

bool ScaleJpegFile(const QString &source, const QString &target, int height, int width)
{
    const ScaledJpeg outcome = scaleJpeg(source, target, height, width);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return true;
}

} // namespace vantelo
