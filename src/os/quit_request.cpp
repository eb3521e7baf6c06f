#include "os/quit_request.h"

namespace vantelo {

namespace {

// Only the UI thread reads and writes it.
bool g_quitRequested = false;

} // namespace

void setQuitRequested(bool requested) { g_quitRequested = requested; }

bool quitRequested() { return g_quitRequested; }

} // namespace vantelo
