#include "app/change_pacer.h"

#include <algorithm>
#include <utility>

namespace vantelo {

namespace {

// However long a capture took (an error box it waited for, say), live capture is not held
// back longer than the slowest rate would.
constexpr qint64 MAX_GAP_MS = 1000;

} // namespace

ChangePacer::ChangePacer(std::function<void()> capture, QObject *parent)
    : QObject(parent)
    , m_capture(std::move(capture))
{
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, [this] { m_capture(); });
}

void ChangePacer::setRate(int perSecond)
{
    m_rate = std::max(perSecond, 0);
    if (m_rate == 0)
        cancel();
}

int ChangePacer::gapMs() const
{
    if (m_rate == 0)
        return 0;
    // The gap counts from a capture's start: one that took long leaves as long again free.
    return int(std::max<qint64>((1000 + m_rate - 1) / m_rate, std::min<qint64>(2 * m_lastTookMs, MAX_GAP_MS)));
}

void ChangePacer::changed()
{
    if (m_rate == 0 || m_due.isActive())
        return;
    if (m_capturing > 0) {
        m_missed = true;
        return;
    }
    const qint64 since = m_since.isValid() ? m_since.elapsed() : gapMs();
    if (since >= gapMs()) {
        m_capture();
        return;
    }
    m_due.start(int(gapMs() - since));
}

void ChangePacer::capturing()
{
    ++m_capturing;
    m_since.start();
    // The picture about to be taken holds every change reported before it.
    m_due.stop();
    m_missed = false;
}

void ChangePacer::captured()
{
    m_capturing = std::max(m_capturing - 1, 0);
    if (m_capturing == 0 && m_since.isValid())
        m_lastTookMs = m_since.elapsed();
    // Never a capture from here, which runs at the end of the last one: a screen that
    // changes throughout every capture would stack them one inside another.
    if (m_capturing == 0 && std::exchange(m_missed, false) && m_rate > 0)
        m_due.start(int(std::max<qint64>(gapMs() - m_since.elapsed(), 0)));
}

void ChangePacer::cancel()
{
    m_due.stop();
    m_missed = false;
}

} // namespace vantelo
