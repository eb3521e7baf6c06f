#pragma once

// A connection of capture's own to the X server that DISPLAY names. It is kept apart from Qt's
// so that capture works the same under any Qt platform and the server's damage events come
// to capture alone.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include <xcb/xcb.h>

class QSocketNotifier;

namespace vantelo {

struct X11Monitor {
    QString name;
    QRect area;     // in the root window, in the screen's own pixels
    bool primary = false;
};

class X11Display final : public QObject {
    Q_OBJECT
public:
    // Connects to the display of that name, DISPLAY's when empty. Error when no X server
    // answers.
    explicit X11Display(const QByteArray &displayName = {});
    ~X11Display() override;
    Q_DISABLE_COPY_MOVE(X11Display)

    xcb_connection_t *connection() const { return m_connection; }
    uint32_t root() const { return m_root; }

    // The whole screen as it is now: RandR may have changed its size since the start.
    QRect screenArea();
    // The monitors as the server lists them (RandR's, which are also Qt's screens). A server
    // without them has one, the whole screen.
    QList<X11Monitor> monitors();
    // XWayland shows a Wayland desktop's X11 windows over black: a picture of its screen is
    // not a picture of the desktop. It names its outputs XWAYLAND0, XWAYLAND1, ... up to
    // version 22, and announces an extension of its own name since version 23.
    bool isXWayland();
    // What the screen shows in area, cut to the screen, as an RGB32 picture; a null picture
    // when nothing of the area is on the screen. Error when the server refuses.
    QImage pixels(const QRect &area);

    // The atom of a name the server already knows, or 0; and the name of an atom.
    uint32_t atom(const char *name);
    QString atomName(uint32_t atom);

    // Events the server sends on this connection are handed to handler between two events of
    // Qt's loop. Errors of requests nobody waited for are dropped.
    void setEventHandler(std::function<void(const xcb_generic_event_t &)> handler);
    // Hands over the events that arrived during round trips and wait in the connection.
    void dispatchEvents();

private:
    struct PixelLayout;

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    bool m_hasMonitors = false;
    std::unique_ptr<PixelLayout> m_layout;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(const xcb_generic_event_t &)> m_handler;
};

} // namespace vantelo
