#pragma once

#include <QIcon>
#include <QImage>

namespace vantelo {

// The program's own small pictures, drawn at whatever size and device pixel ratio they are
// shown: button glyphs of GLYPH_SIZE x GLYPH_SIZE design pixels, and the window icon
// (32 x 32 in the design).
inline constexpr int GLYPH_SIZE = 24;
QIcon selectSlidesGlyph(); // a framed picture on a tilted sheet
QIcon projectorGlyph();    // a film projector
QIcon arrowGlyph(bool pointsRight);
QIcon projectorIcon();     // a film projector with two reels
// The window icon's projector as a picture of any square size, for the desktop's icon theme.
QImage projectorPicture(int size);

} // namespace vantelo
