#include "capture/event_wait.h"

#include "os/quit_request.h"

#include <QCoreApplication>
#include <QTimer>

namespace vantelo {

void waitWithoutInput(const std::function<bool()> &ready, std::chrono::milliseconds limit)
{
    // The limit: a timer, so that a wait with nothing else to do wakes for it.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.start(limit);
    // Each pass handles what arrived (a reply, a frame, the stop signal's pipe) and returns.
    while (!ready() && !quitRequested() && limitTimer.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

} // namespace vantelo
