#pragma once

// One program per folder. Two programs serving the same folder undo each other's work: the
// one that ends deletes the viewer page the other still serves, and writes its own window
// place over the other's settings. A lock on a file in the folder tells a second start that
// the folder is taken; the system drops the lock when its holder ends, however it ends, so
// no stale mark is ever left to clear by hand.

#include "os/file_handle.h"

#include <QString>

namespace vantelo {

// The lock file's name: hidden, so it is never served, and the same whatever the program
// file is called, since the folder is what is shared.
inline constexpr auto FOLDER_LOCK_NAME = ".vantelo.lock";

class FolderLock final {
public:
    enum class State {
        Held,           // this process holds the folder
        HeldElsewhere,  // another process does
        Unavailable,    // no lock can be had here (a read-only folder without the file)
    };

    // Takes the lock of folder without waiting. Creates the lock file when it is missing; an
    // existing one is only opened, so a second start changes nothing in the folder.
    static FolderLock take(const QString &folder);

    State state() const { return m_state; }

private:
    FolderLock(State state, FileHandle handle) : m_state(state), m_handle(std::move(handle)) {}

    State m_state;
    FileHandle m_handle;
};

} // namespace vantelo
