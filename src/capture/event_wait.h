#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <utility>

namespace vantelo {

// Runs the event loop until ready() holds, the limit passes or the application is told to
// exit; each of the signals given makes it look at ready() again. Sockets, timers and paints
// go on, but user input stays queued, so that no click starts another step of the program
// in the middle of the one waiting.
void waitWithoutInput(const std::function<bool()> &ready, std::chrono::milliseconds limit,
                      std::initializer_list<std::pair<const QObject *, const char *>> wakeups);

} // namespace vantelo
