#pragma once

// The live page as it is served: one small page with its script, nothing fetched from
// elsewhere.

#include <QByteArray>
#include <QtGlobal>

namespace vantelo {

// The page, reloading the picture every refreshMs by itself while the events are away.
QByteArray livePage(qint64 refreshMs);

} // namespace vantelo
