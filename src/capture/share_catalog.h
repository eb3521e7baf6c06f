#pragma once

// What the presenter can choose to share, as the capture backend of this desktop sees it.

#include "capture/share_target.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>

namespace vantelo {

struct MonitorChoice {
    QString name;   // as the desktop names it (the RandR monitor on X11)
    QSize size;     // physical pixels
    bool primary = false;
};

struct WindowChoice {
    uint32_t window = 0;
    QString title;
    QSize size;     // physical pixels
};

class IShareCatalog {
public:
    virtual ~IShareCatalog() = default;
    // The desktop itself asks the presenter what to share when capture begins (the desktop
    // portal): there is nothing to list here, and a stored choice does not apply.
    virtual bool desktopAsks() = 0;
    virtual QList<MonitorChoice> monitors() = 0;
    // Top-level windows of other programs, front first.
    virtual QList<WindowChoice> windows() = 0;
    // What the target shows now, scaled to fit within bounds; a null picture when it cannot
    // be had (a window that closed, a monitor that is gone).
    virtual QImage thumbnail(const ShareTarget &target, QSize bounds) = 0;
};

} // namespace vantelo
