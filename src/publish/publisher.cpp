#include "publish/publisher.h"

#include "image/jpeg_image.h"
#include "publish/published_files.h"
#include "publish/slide_name.h"
#include "publish/viewer_page.h"
#include "toolkit/process_messages.h"

#include <QFile>

#include <exception>

namespace vantelo {

namespace {

QByteArray captureName(int number)
{
    return QFile::encodeName(slideFileName(CAPTURE_STEM, number, CAPTURE_EXTENSION));
}

} // namespace

Publisher::Publisher(QObject *parent)
    : QObject(parent)
    , m_notWrittenYet {QByteArray(SLIDE_PICTURE.latin1(), SLIDE_PICTURE.size()), captureName(1), captureName(2)}
{
}

void Publisher::publishPage(uint32_t period, int32_t width, int32_t height)
{
    PublishViewerPage(m_folder + VIEWER_PAGE, period, width, height);
}

void Publisher::publishPicture(const QString &source, int height, int width)
{
    land(scaleJpegQuietly(source, m_folder + SLIDE_PICTURE, height, width), source);
}

void Publisher::publishCapturePicture(const TJPEGImage &capture, const QString &source, int height, int width)
{
    land(scaleHeldQuietly(capture, m_folder + SLIDE_PICTURE, height, width), source);
}

void Publisher::land(ScaledJpeg scaled, const QString &source)
{
    if (scaled.written) {
        m_notWrittenYet.remove(QByteArray(SLIDE_PICTURE.latin1(), SLIDE_PICTURE.size()));
        m_fullSource = source;
        m_pictureBytes = std::move(scaled.bytes);
        ++m_generation;
        emit picturePublished(m_generation);
        // Only now may a request be answered, or another picture be published: whoever
        // answers from what was published holds the picture the folder holds.
        ProcessMessages();
    }
    if (scaled.failure)
        std::rethrow_exception(scaled.failure);
}

void Publisher::publishCapture(const TJPEGImage &capture, int number)
{
    try {
        capture.SaveToFile(m_folder + slideFileName(CAPTURE_STEM, number, CAPTURE_EXTENSION));
        m_notWrittenYet.remove(captureName(number));
        ProcessMessages();
    } catch (...) {
        // A capture that cannot be written is not reported: the tick publishes whatever
        // file of that number is there, and the next tick tries the other file.
    }
}

bool Publisher::isStalePicture(const QByteArray &relative) const
{
    return !m_notWrittenYet.isEmpty() && m_notWrittenYet.contains(relative);
}

} // namespace vantelo
