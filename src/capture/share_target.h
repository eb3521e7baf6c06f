#pragma once

// What the presenter shares: a value that says which part of the desktop a capture shows,
// known to every backend and to nothing else of theirs.

#include <QString>

#include <cstdint>
#include <optional>

namespace vantelo {

struct ShareTarget {
    enum class Kind {
        PrimaryScreen, // the monitor the desktop calls primary, as always before
        Desktop,       // every monitor side by side, as they are placed
        Monitor,       // one monitor, by the name the desktop gives it (HDMI-1)
        Window,        // one top-level window, for this run only
    };
    Kind kind = Kind::PrimaryScreen;
    QString monitor;     // Monitor: its name
    uint32_t window = 0; // Window: the X11 window
    QString title;       // Window: its title when picked, for messages

    static ShareTarget primaryScreen() { return {}; }
    static ShareTarget desktop() { return {Kind::Desktop, {}, 0, {}}; }
    static ShareTarget ofMonitor(const QString &name) { return {Kind::Monitor, name, 0, {}}; }
    static ShareTarget ofWindow(uint32_t window, const QString &title) { return {Kind::Window, {}, window, title}; }

    friend bool operator==(const ShareTarget &, const ShareTarget &) = default;
};

// The stored form (settings key Share): empty for the primary screen, "desktop", or
// "monitor:" and the monitor's name. A window has none: it is picked anew in every run.
QString shareSetting(const ShareTarget &target);
// Nothing when the text is none of the stored forms. The words match without regard to
// case, as the other settings' names do; a monitor's name is kept as written.
std::optional<ShareTarget> shareTargetOf(const QString &setting);

} // namespace vantelo
