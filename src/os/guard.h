#pragma once

// The one place where failures stop: every handler entry (slot, event override, timer
// callback) runs its body through guarded(), which shows the failure's text where the
// program said (the error box, which main() puts in place) and lets the event loop go on.
// No exception may cross the Qt event loop.

#include <QString>

#include <functional>
#include <utility>

namespace vantelo {

using ErrorSink = std::function<void(const QString &text)>;

// Replaces where failures are shown (main: the error box; tests record them); returns the
// previous sink. Without one, failures go to standard error.
ErrorSink setErrorSink(ErrorSink sink);

// Shows text through the sink in place; nothing while the program is on its way out after a
// stop signal.
void showError(const QString &text);

// The text a caught exception shows; call only inside a catch block.
QString currentExceptionText();

// Runs body; a failure that leaves it is shown and swallowed. Returns whether body ended
// normally, for callers whose own outcome depends on it (a close that must be cancelled).
template <class Body>
bool guarded(Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        showError(currentExceptionText());
        return false;
    }
}

} // namespace vantelo
