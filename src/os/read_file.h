#pragma once

#include <QByteArray>
#include <QString>

namespace vantelo {

// The whole content of a file. FileOpenError ("Cannot open file ...") with the file's full
// path and the system's reason when it cannot be opened or read; a folder counts as a
// file that cannot be opened.
// Only plain files are read (a pipe or a device is refused), and none larger than
// MAX_FILE_SIZE.
QByteArray readWholeFile(const QString &fileName);

inline constexpr qsizetype MAX_FILE_SIZE = qsizetype(1) << 30;

} // namespace vantelo
