#pragma once

#include "capture/share_target.h"
#include "os/errors.h"

#include <QImage>

#include <functional>

namespace vantelo {

// One run of captures: what is shared and how often it is captured.
struct CaptureRun {
    ShareTarget target;
    // Pictures a second the run uses at most; a backend that receives a stream asks for no
    // more than that.
    double framesPerSecond = 1.0;
    // Called between two events of the loop when the shared area may have changed since the
    // last report; never for a still screen. May be empty.
    std::function<void()> changed;
    // Called with a text for the presenter when the share goes on other than asked (a monitor
    // that is gone shares the whole screen instead), once each time that happens. It may come
    // from inside beginCapture or grab, so the receiver shows it later. May be empty.
    std::function<void(const QString &)> notice;
};

// The share ended for good (the shared window was closed): no later grab of this run gives
// a picture. The text says so to the presenter.
class ShareEnded final : public Error {
public:
    using Error::Error;
};

// Copies what the presenter shares, in physical pixels, without the mouse pointer.
class IScreenGrabber {
public:
    virtual ~IScreenGrabber() = default;
    // A run of captures begins (screen capture mode is entered). A backend that needs the
    // desktop's consent or a stream opens it here and keeps it until endCapture; calling it
    // again while open takes the new run's target and rate where the backend can, and asks
    // nothing again. Raises an Error with a clear text when nothing can be captured.
    virtual void beginCapture(const CaptureRun &run) = 0;
    // The run ends: whatever beginCapture opened is closed.
    virtual void endCapture() {}
    // The shared area now. Raises an Error with a clear text when it cannot be captured, and
    // ShareEnded when the share is over.
    virtual QImage grab() = 0;
};

} // namespace vantelo
