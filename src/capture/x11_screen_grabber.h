#pragma once

#include "capture/capture_backend.h"

#include <QByteArray>

#include <memory>

namespace vantelo {

// The X11 way: the pixels of the shared area read from the screen through a connection of
// capture's own to the display (DISPLAY's when displayName is empty), which is opened at the
// first use. A monitor is found by its name at every capture; one that is gone gives the whole
// screen, with a notice. A window is followed wherever it moves; what of it is on the screen is
// captured, and its closing ends the share.
std::unique_ptr<ICaptureBackend> makeX11ScreenGrabber(const QByteArray &displayName = {});

} // namespace vantelo
