#pragma once

#include <chrono>
#include <functional>

namespace vantelo {

// Runs the event loop until ready() holds, the limit passes or a stop signal asks the
// program to end (the portal's picker may wait for minutes, and the end must not wait for
// it). Sockets, timers, signals and paints go on, but user input stays queued, so that no
// click starts another step of the program in the middle of the one waiting.
void waitWithoutInput(const std::function<bool()> &ready, std::chrono::milliseconds limit);

} // namespace vantelo
