#pragma once

namespace vantelo {

// Set when a stop signal asks the program to end, and cleared when its shut-down begins.
// Meanwhile the waits that would hold the end back give up (the address request at
// start-up may otherwise wait 30 s), and failures are not shown: nobody waits for the window
// any more, and an error box would hold the end back too.
void setQuitRequested(bool requested);
bool quitRequested();

} // namespace vantelo
