#pragma once

// The top-level windows of an X11 desktop and where each one is on the screen.

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>

namespace vantelo {

class X11Display;

struct X11Window {
    uint32_t window = 0;
    QString title;
    QRect area;     // the window's own area (without the frame a window manager adds), in the root
};

// The windows a presenter would call the desktop's windows, front first: those the window
// manager manages (or, without one, the root's mapped children), shown, titled, and not of
// the process excluded (this program's own).
QList<X11Window> topLevelWindows(X11Display &display, qint64 excludedProcess);

struct WindowPlace {
    bool exists = false;     // false once the window is destroyed
    bool shown = false;      // mapped and all its ancestors mapped
    QRect area;              // in the root, as in X11Window
};

WindowPlace placeOf(X11Display &display, uint32_t window);

// The window's title: its EWMH name in UTF-8, else its ICCCM name.
QString titleOf(X11Display &display, uint32_t window);

} // namespace vantelo
