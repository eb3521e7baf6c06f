#pragma once

// Tells when what the screen shows changes inside an area, from the X server's damage
// events (the DAMAGE extension): nothing on a still screen, and nothing for changes elsewhere.

#include <QObject>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace vantelo {

class X11Display;

class X11DamageWatch final : public QObject {
    Q_OBJECT
public:
    // area gives the area watched now (a window may have moved); changed is called once for
    // all the damage that arrived together, when some of it lies in the area or the area
    // itself moved. Without the extension on the server, nothing is ever reported.
    X11DamageWatch(X11Display &display, std::function<QRect()> area, std::function<void()> changed);
    ~X11DamageWatch() override;
    Q_DISABLE_COPY_MOVE(X11DamageWatch)

    bool isWatching() const { return m_damage != 0; }

private:
    void look();

    X11Display &m_display;
    std::function<QRect()> m_area;
    std::function<void()> m_changed;
    uint32_t m_damage = 0;
    uint8_t m_notifyEvent = 0;
    QRegion m_damaged;
    QRect m_lastArea;
    QTimer m_batch;
};

} // namespace vantelo
