#pragma once

#include <QByteArray>
#include <QString>

namespace vantelo {

// The whole content of a file. FileOpenError ("Cannot open file ...") with the file's full
// path and the system's reason when it cannot be opened or read; a folder counts as a
// file that cannot be opened.
QByteArray readWholeFile(const QString &fileName);

} // namespace vantelo
