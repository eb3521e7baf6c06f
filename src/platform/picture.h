#pragma once

#include <QImage>
#include <QString>

namespace vantelo {

// Loads a picture file for showing, choosing its kind by the file name's extension (any
// letter case): .jpg, .jpeg, .jpe and .jfif through the JPEG image object; .bmp, .png, .gif
// and .ico through Qt's readers. UnknownExtensionError for any other extension,
// FileOpenError when the file cannot be opened, JpegError or Error when its content is not
// a picture of its kind.
QImage LoadPicture(const QString &fileName);

} // namespace vantelo
