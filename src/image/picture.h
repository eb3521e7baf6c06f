#pragma once

#include "image/jpeg_image.h"

#include <QImage>
#include <QString>

#include <variant>

namespace vantelo {

// A picture as the picture loader gives it. A JPEG file is held as its bytes with the header
// parsed and is decoded only when drawn, at the size it is drawn; other kinds are decoded as
// they are loaded.
class TPicture final {
public:
    TPicture() = default;
    explicit TPicture(QImage picture);
    explicit TPicture(TJPEGImage jpeg);

    bool isEmpty() const;

    // The picture decoded at no less than minSize where its kind can decode smaller (JPEG's
    // DCT scaling), else whole; a null image when there is nothing to draw. Raises the
    // decoder's error.
    QImage decode(QSize minSize = {}) const;

private:
    std::variant<std::monostate, QImage, TJPEGImage> m_picture;
};

// Loads a picture file for showing, choosing its kind by the file name's extension (any
// letter case): .jpg, .jpeg, .jpe and .jfif through the JPEG image object, which reads the
// header only, so an empty JPEG file loads (as an empty picture) and one whose data is
// damaged after its header fails only when drawn; .bmp, .png, .gif and .ico through Qt's
// readers. UnknownExtensionError for any other extension, FileOpenError when the file cannot
// be opened, JpegError when a JPEG header does not parse, Error when another kind's content
// is not a picture of its kind.
TPicture LoadPicture(const QString &fileName);

} // namespace vantelo
