#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vantelo {

// The viewer page: it shows slide.jpg at the view's size on a white background and reloads
// itself `period` milliseconds after each load. Plain ASCII; lines end with a lone CR but
// the last, which ends with CR LF.
QByteArray ViewerPageText(uint32_t period, int32_t width, int32_t height);

// Replaces the page file whole (temporary file renamed over it, so a viewer never receives
// half a page), then lets the queued events run once. InOutError with the system's error
// number when the file cannot be written; the events do not run then.
void PublishViewerPage(const QString &fileName, uint32_t period, int32_t width, int32_t height);

} // namespace vantelo
