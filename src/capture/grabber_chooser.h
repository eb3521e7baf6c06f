#pragma once

#include "capture/screen_grabber.h"

#include <memory>

namespace vantelo {

// Picks the backend for this desktop at the first capture: the desktop portal on a Wayland
// session (where the X11 grab sees nothing, or only the windows of XWayland), the X11 grab
// otherwise.
std::unique_ptr<IScreenGrabber> makeScreenGrabber();

} // namespace vantelo
