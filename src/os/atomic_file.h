#pragma once

#include <QByteArrayView>
#include <QString>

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

} // namespace vantelo
