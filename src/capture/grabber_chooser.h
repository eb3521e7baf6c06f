#pragma once

#include "capture/capture_backend.h"

#include <memory>

namespace vantelo {

// Picks the backend for this desktop at its first use: the desktop portal on a Wayland
// session, and on an X display that is XWayland (whose screen shows only the X11 windows over
// black) when a session bus leads to the portal; the X11 grab on any other X display. On
// XWayland without a session bus nothing can be captured, and capturing says so.
std::unique_ptr<ICaptureBackend> makeScreenGrabber();

} // namespace vantelo
