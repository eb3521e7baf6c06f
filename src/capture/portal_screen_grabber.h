#pragma once

#include "capture/screen_grabber.h"
#include "capture/screencast_portal.h"

#include <QDBusConnection>

#include <chrono>
#include <memory>

namespace vantelo {

// Captures through the desktop portal's ScreenCast interface and PipeWire, the way open to
// unprivileged programs on Wayland desktops. The session opens when capturing begins and
// stays open: the desktop sends a frame only when the screen changes, so a capture is the
// newest frame received. The first frame is awaited up to firstFrameLimit, at the start only.
std::unique_ptr<IScreenGrabber> makePortalScreenGrabber(const QDBusConnection &bus, PortalLimits limits = {},
                                                        std::chrono::milliseconds firstFrameLimit
                                                        = std::chrono::seconds(5));

} // namespace vantelo
