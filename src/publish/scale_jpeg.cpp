#include "publish/scale_jpeg.h"

#include "image/jpeg_image.h"
#include "toolkit/process_messages.h"

#include <QColor>
#include <QImage>

#include <exception>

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

} // namespace

bool ScaleJpegFile(const QString &source, const QString &target, int height, int width)
{
    TJPEGImage jpeg;
    QImage bitmap;
    std::exception_ptr failure;
    bool sized = false;
    try {
        jpeg.LoadFromFile(source);
        // The picture takes the view's size before the decode: a source that loads but
        // cannot be decoded is published as that size in white.
        sized = true;
        bitmap = jpeg.Stretched(width, height);
    } catch (...) {
        failure = std::current_exception();
        if (sized)
            bitmap = whitePicture(width, height);
    }

    jpeg.setCompressionQuality(PUBLISHED_QUALITY);
    jpeg.Assign(bitmap);
    try {
        jpeg.SaveToFile(target);
        ProcessMessages();
    } catch (...) {
        // The web server may be sending the old picture, or the folder is not writable:
        // viewers keep the old picture until a later step succeeds.
    }

    if (failure)
        std::rethrow_exception(failure);
    return true;
}

} // namespace vantelo
