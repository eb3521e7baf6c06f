#pragma once

#include "capture/screen_grabber.h"

#include <memory>

namespace vantelo {

// The X11 way: QScreen::grabWindow of the whole primary screen.
std::unique_ptr<IScreenGrabber> makeX11ScreenGrabber();

} // namespace vantelo
