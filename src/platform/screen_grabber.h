#pragma once

#include <QImage>

#include <memory>

namespace vantelo {

// Copies the whole primary display, in physical pixels, without the mouse pointer.
// Raises an Error with a clear text when the display cannot be captured at all.
class IScreenGrabber {
public:
    virtual ~IScreenGrabber() = default;
    virtual QImage grab() = 0;
};

std::unique_ptr<IScreenGrabber> makeQtScreenGrabber();

} // namespace vantelo
