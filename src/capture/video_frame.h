#pragma once

// One frame of a screen-capture video stream as it lies in shared memory, and its copy into
// a picture the JPEG encoder takes as it is.

#include <QImage>

#include <cstdint>

namespace vantelo {

// Four bytes a pixel, named by their order in memory; x is a byte without meaning.
enum class FramePixels { BGRx, RGBx, BGRA, RGBA };

struct VideoFrameView {
    int width = 0;
    int height = 0;
    int64_t stride = 0;          // bytes from one row to the next
    FramePixels pixels = FramePixels::BGRx;
    const unsigned char *data = nullptr;
    int64_t size = 0;            // bytes readable from data on
};

// Whether the frame's size, stride and byte count fit together, so that reading width x 4
// bytes from each of its rows stays inside its buffer.
bool frameFits(const VideoFrameView &frame);

// The frame as a picture of its own (nothing is kept of the buffer), or a null picture when
// the frame's size, stride or byte count do not fit together: such a frame is refused rather
// than read past the end of its buffer. Alpha is ignored: the screen is opaque.
QImage copyVideoFrame(const VideoFrameView &frame);

} // namespace vantelo
