#include "capture/event_wait.h"

#include <QEventLoop>
#include <QTimer>

namespace vantelo {

void waitWithoutInput(const std::function<bool()> &ready, std::chrono::milliseconds limit,
                      std::initializer_list<std::pair<const QObject *, const char *>> wakeups)
{
    if (ready())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    for (const auto &[source, signal] : wakeups)
        QObject::connect(source, signal, &loop, SLOT(quit()));
    timer.start(limit);
    // exec() returns 1 at the limit; it also returns at once when the application is exiting.
    while (!ready() && loop.exec(QEventLoop::ExcludeUserInputEvents) == 0 && timer.isActive()) {
    }
}

} // namespace vantelo
