/*
 * Runs a QTimer only while enabled, with a nonzero interval and a handler set; each setter stores
 * its value and has update() recheck all three.
 */
#include "platform/timer.h"

#include "platform/guard.h"

#include <algorithm>
#include <limits>

namespace vantelo {

TTimer::TTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onTimer)
            guarded([this] { m_onTimer(this); });
    });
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
    // A running countdown starts over on any setter call, even with an unchanged value.
    m_timer.stop();
    if (m_enabled && m_interval != 0 && m_onTimer) {
        // QTimer takes an int: an interval of 3000000000 is cut to 2147483647.
        const auto limit = uint32_t(std::numeric_limits<int>::max());
        m_timer.start(int(std::min(m_interval, limit)));
    }
}

} // namespace vantelo
