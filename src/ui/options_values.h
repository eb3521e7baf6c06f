#pragma once

#include <QString>

namespace vantelo {

// What the options dialog holds, as a value: the main window fills it before showing the
// dialog and takes it back after a close, and never reads the dialog's controls.
struct OptionsValues {
    QString refresh;          // the refresh delay as typed, in seconds
    QString port;             // the port as typed: a number or a service name
    bool screenMode = false;  // screen capture mode
    QString viewerCode;       // the code viewers need; empty: none
    bool showJoin = false;    // the join window opens at start
};

} // namespace vantelo
