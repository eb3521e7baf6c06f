#pragma once

#include <QString>

namespace vantelo {

// The standard error box: error icon, the application's title, the failure's text.
void showErrorBox(const QString &text);

} // namespace vantelo
