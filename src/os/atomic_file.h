#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace vantelo {

struct AtomicWriteOptions {
    // Flush to the disk before the rename: for files whose loss would cost the user
    // something (settings), not for pictures republished every few seconds.
    bool durable = false;
};

// Replaces the file at path with bytes by writing a temporary file beside it and renaming
// it over the original, so that a reader (a viewer's request, another use of the settings)
// sees either the old or the new file whole, never a torn one. The original's permissions
// are kept; a symbolic link is written through to its target. A target that exists and is
// not writable is left as it is, like a locked file. Returns 0 or the errno of the failing
// step; the target is untouched on every failure.
int writeFileAtomically(const QString &path, QByteArrayView bytes, AtomicWriteOptions options = {});

// Writes all of bytes to the open file fd, going on after a signal; false, with errno set,
// when the system refuses.
bool writeAll(int fd, QByteArrayView bytes);

// Removes from folder the temporary files that writes of the given file names left behind
// when the program was ended in the middle of one (killed, the power cut): plain files named
// exactly as writeFileAtomically names them, nothing else. Only for a folder no other
// program writes into at the time, or a write in progress would lose its file.
void removeInterruptedWrites(const QString &folder, const QStringList &fileNames);

} // namespace vantelo
