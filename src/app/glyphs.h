#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace vantelo {

// The program's own small pictures, drawn at start: 24 x 24 button glyphs and the
// 32 x 32 window icon.
QPixmap selectSlidesGlyph(); // a framed picture on a tilted sheet
QPixmap projectorGlyph();    // a film projector
QPixmap arrowGlyph(bool pointsRight);
QIcon projectorIcon();       // a film projector with two reels
// The projector of the window icon drawn at any square size, for the desktop's icon theme.
QImage projectorPicture(int size);

} // namespace vantelo
