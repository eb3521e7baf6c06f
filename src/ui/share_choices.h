#pragma once

// What the capture page offers to share, as the main window describes it: the page itself
// knows nothing of capture.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>

namespace vantelo {

struct ShareChoice {
    QString label;          // the line the list shows
    QString setting;        // the Share value it stands for, or for a window the one in force
    uint32_t window = 0;    // a window, shared in this run only; 0 for the others
    QString windowTitle;
    bool available = true;  // false: the stored monitor, not connected now

    friend bool operator==(const ShareChoice &, const ShareChoice &) = default;
};

class IShareChoices {
public:
    virtual ~IShareChoices() = default;
    // Empty where the presenter picks here; otherwise why the desktop asks instead.
    virtual QString desktopAsks() = 0;
    // What can be shared now, the setting in force among them even when it is not
    // available.
    virtual QList<ShareChoice> choices(const QString &setting) = 0;
    // What the choice shows now, within bounds; null when that cannot be had.
    virtual QImage thumbnail(const ShareChoice &choice, QSize bounds) = 0;
};

} // namespace vantelo
