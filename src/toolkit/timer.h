#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace vantelo {

using TNotifyEvent = std::function<void(QObject *sender)>;

// A window timer: repeating, ticks as events of the UI thread, also while an earlier tick
// still runs (in an error box, say). It runs while it is enabled, has a handler and a
// non-zero interval; an interval of 0 never fires (it must not become a busy loop).
// Intervals beyond what the system can wait are waited as long as it can.
class TTimer final : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject *parent = nullptr);

    uint32_t Interval() const { return m_interval; }
    void setInterval(uint32_t milliseconds);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setOnTimer(TNotifyEvent handler);
    // The next tick falls due a whole interval from now, as if the timer had just been
    // enabled: for a tick that happened early by another way.
    void restart() { update(); }

    // Whether ticks are actually being scheduled.
    bool isRunning() const { return m_timer.isActive(); }

private:
    void update();
    void tickDue();
    void runTick();

    QTimer m_timer;
    uint32_t m_interval = 1000;
    bool m_enabled = true;
    TNotifyEvent m_onTimer;
    bool m_tickQueued = false;
};

} // namespace vantelo
