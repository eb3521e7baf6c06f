#pragma once

#include <QImage>

namespace vantelo {

// Copies the whole primary display, in physical pixels, without the mouse pointer.
class IScreenGrabber {
public:
    virtual ~IScreenGrabber() = default;
    // A run of captures begins (screen capture mode is entered). A backend that needs the
    // desktop's consent or a stream opens it here and keeps it until endCapture; calling it
    // again while open changes nothing. Raises an Error with a clear text when the display
    // cannot be captured.
    virtual void beginCapture() {}
    // The run ends: whatever beginCapture opened is closed.
    virtual void endCapture() {}
    // Raises an Error with a clear text when the display cannot be captured at all.
    virtual QImage grab() = 0;
};

} // namespace vantelo
