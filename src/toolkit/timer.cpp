#include "toolkit/timer.h"

#include "os/guard.h"

#include <algorithm>
#include <limits>

namespace vantelo {

TTimer::TTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::tickDue);
}

void TTimer::tickDue()
{
    // Qt fires no timer again while its own timeout is being handled, so a tick run here
    // would stop the ticks after it for as long as it waits, an error box of its own
    // included. The tick is run from the event queue instead: the timer stays free, and a
    // tick that falls due meanwhile runs inside whatever loop is waiting then. As with a
    // window timer, at most one tick is waiting at a time.
    if (m_tickQueued)
        return;
    m_tickQueued = true;
    QMetaObject::invokeMethod(this, &TTimer::runTick, Qt::QueuedConnection);
}

void TTimer::runTick()
{
    m_tickQueued = false;
    // A timer stopped after its tick fell due gives no tick.
    if (m_timer.isActive() && m_onTimer)
        guarded([this] { m_onTimer(this); });
}

void TTimer::setInterval(uint32_t milliseconds)
{
    m_interval = milliseconds;
    update();
}

void TTimer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void TTimer::setOnTimer(TNotifyEvent handler)
{
    m_onTimer = std::move(handler);
    update();
}

void TTimer::update()
{
    m_timer.stop();
    if (m_enabled && m_interval != 0 && m_onTimer) {
        const auto limit = uint32_t(std::numeric_limits<int>::max());
        m_timer.start(int(std::min(m_interval, limit)));
    }
}

} // namespace vantelo
