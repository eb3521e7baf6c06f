#pragma once

#include "capture/capture_backend.h"
#include "capture/screencast_portal.h"

#include <QDBusConnection>

#include <chrono>
#include <memory>

namespace vantelo {

// Captures through the desktop portal's ScreenCast interface and PipeWire, the way open to
// unprivileged programs on Wayland desktops. The desktop's own picker chooses the monitor or
// window, so the run's target does not apply. The session opens when capturing begins and
// stays open: the desktop sends a frame only when the screen changes (no more often than the
// run's rate), so a capture is the newest frame received, and each frame is a change. The
// first frame is awaited up to firstFrameLimit. A stream the desktop ends while the session
// stays (PipeWire restarted) is opened again at the next capture with the run's restore
// token, which asks nothing, and the last picture stays meanwhile; only a share that cannot be
// opened again within a few seconds is an error. A session the desktop closes (the presenter
// stopped sharing there) stays closed until capturing begins again.
std::unique_ptr<ICaptureBackend> makePortalScreenGrabber(const QDBusConnection &bus, PortalLimits limits = {},
                                                         std::chrono::milliseconds firstFrameLimit
                                                         = std::chrono::seconds(5));

} // namespace vantelo
