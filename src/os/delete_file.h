#pragma once

#include <QString>

namespace vantelo {

// Deletes the file at path when there is one: a symbolic link itself, not what it points to.
// Nothing there, or a folder, is left as it is. Raises Error with the system's text when the
// file cannot be deleted.
void deleteFileIfPresent(const QString &path);

} // namespace vantelo
