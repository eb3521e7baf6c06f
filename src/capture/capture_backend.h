#pragma once

#include "capture/screen_grabber.h"
#include "capture/share_catalog.h"

namespace vantelo {

// One way of capturing on one kind of desktop: it grabs what is shared and lists what could
// be.
class ICaptureBackend : public IScreenGrabber, public IShareCatalog {};

} // namespace vantelo
