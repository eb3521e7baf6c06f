#pragma once

namespace vantelo {

// Lets every event already queued for this thread run once: socket events, input, paints,
// a due timer tick. Called only after the file just written has been closed, never while
// one is open, since handlers may nest inside it.
void ProcessMessages();

} // namespace vantelo
