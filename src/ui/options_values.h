#pragma once

#include <QString>

#include <cstdint>

namespace vantelo {

// What the options dialog holds, as a value: the main window fills it before showing the
// dialog and takes it back after a close, and never reads the dialog's controls.
struct OptionsValues {
    QString refresh;          // the refresh delay as typed, in seconds
    QString port;             // the port as typed: a number or a service name
    bool screenMode = false;  // screen capture mode
    QString viewerCode;       // the code viewers need; empty: none
    bool showJoin = false;    // the join window opens at start
    // What screen capture shares, as stored: empty (the primary screen), "desktop" or
    // "monitor:" and a name.
    QString share;
    // A window shared instead in this run, never stored; 0 for none.
    uint32_t shareWindow = 0;
    QString shareWindowTitle;
    // Pictures a second screen capture takes as the screen changes; 0: only every refresh.
    int liveRate = 0;
};

// The most pictures a second live capture takes: beyond it a presenter's screen costs more
// than viewers on an ordinary network can follow.
inline constexpr int MAX_LIVE_RATE = 30;

} // namespace vantelo
