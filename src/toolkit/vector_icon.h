#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace vantelo {

// An icon drawn by a function on a square of designSize x designSize units, painted anew at
// every size and device pixel ratio it is asked for, so that it stays sharp on a screen
// scaled by 2 and gives the window manager every icon size it wants.
QIcon vectorIcon(int designSize, std::function<void(QPainter &painter)> draw);

} // namespace vantelo
