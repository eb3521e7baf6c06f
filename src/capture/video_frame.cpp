#include "capture/video_frame.h"

#include <QSysInfo>

#include <cstring>

namespace vantelo {

namespace {

// Larger than any monitor, and within what JPEG can hold (65 500 pixels a side).
constexpr int MAX_SIDE = 16384;

constexpr bool LITTLE_ENDIAN_HOST = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// Both layouts are ones the JPEG encoder reads directly, so a frame costs one copy of its
// rows and no conversion of its pixels. BGRx is QImage's RGB32 on a little-endian machine;
// on a big-endian one it is copied as RGBX8888 and swapped.
bool blueFirst(FramePixels pixels) { return pixels == FramePixels::BGRx || pixels == FramePixels::BGRA; }

QImage::Format imageFormatOf(FramePixels pixels)
{
    return blueFirst(pixels) && LITTLE_ENDIAN_HOST ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
}

} // namespace

bool frameFits(const VideoFrameView &frame)
{
    if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.width > MAX_SIDE
        || frame.height > MAX_SIDE)
        return false;
    const int64_t rowBytes = int64_t(frame.width) * 4;
    if (frame.stride < rowBytes || frame.size < rowBytes)
        return false;
    // The last row needs only its pixels, not a whole stride.
    return (frame.size - rowBytes) / frame.stride >= int64_t(frame.height) - 1;
}

QImage copyVideoFrame(const VideoFrameView &frame)
{
    if (!frameFits(frame))
        return {};
    const int64_t rowBytes = int64_t(frame.width) * 4;
    QImage picture(frame.width, frame.height, imageFormatOf(frame.pixels));
    if (picture.isNull())
        return {};
    const unsigned char *row = frame.data;
    for (int y = 0; y < frame.height; ++y, row += frame.stride)
        std::memcpy(picture.scanLine(y), row, size_t(rowBytes));
    if (blueFirst(frame.pixels) && !LITTLE_ENDIAN_HOST)
        picture.rgbSwap();
    return picture;
}

} // namespace vantelo
