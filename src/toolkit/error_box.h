#pragma once

#include <QString>

namespace vantelo {

// The standard error box: error icon, the application's title, the failure's text. It
// returns when the presenter closes the box; meanwhile events go on (ticks, requests), and
// the windows stay usable, so that a failure that comes back at every tick can still be
// stopped from the options dialog. The same failure again while its box is open opens no
// second box; another failure shows its own.
void showErrorBox(const QString &text);

// Closes the error box opened last, as the presenter would; returns whether one was open.
bool closeLatestErrorBox();

} // namespace vantelo
