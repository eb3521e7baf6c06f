#include "app/glyphs.h"

#include "toolkit/vector_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace vantelo {

namespace {

// The 16-colour palette the glyphs keep to, so they stay crisp at their small size.
const QColor BLACK(0, 0, 0);
const QColor GREY(128, 128, 128);
const QColor SILVER(192, 192, 192);
const QColor WHITE(255, 255, 255);
const QColor NAVY(0, 0, 128);
const QColor BLUE(0, 0, 255);
const QColor TEAL(0, 128, 128);
const QColor OLIVE(128, 128, 0);
const QColor YELLOW(255, 255, 0);
const QColor GREEN(0, 128, 0);

void drawProjector(QPainter &p)
{
    // Two reels above the body.
    p.setPen(QPen(BLACK, 1));
    p.setBrush(SILVER);
    p.drawEllipse(QRectF(2.5, 1.5, 9, 9));
    p.drawEllipse(QRectF(11.5, 1.5, 9, 9));
    p.setBrush(BLACK);
    p.drawEllipse(QRectF(6, 5, 2, 2));
    p.drawEllipse(QRectF(15, 5, 2, 2));
    // Body and lens.
    p.setBrush(NAVY);
    p.drawRect(QRectF(3.5, 11.5, 14, 8));
    p.setBrush(GREY);
    p.drawRect(QRectF(17.5, 13.5, 4, 4));
    // The light beam.
    p.setPen(Qt::NoPen);
    p.setBrush(YELLOW);
    p.drawPolygon(QPolygonF({QPointF(21.5, 14), QPointF(24, 12), QPointF(24, 19), QPointF(21.5, 17)}));
    // Legs.
    p.setPen(QPen(BLACK, 1));
    p.drawLine(QPointF(6, 19.5), QPointF(4, 23));
    p.drawLine(QPointF(15, 19.5), QPointF(17, 23));
}

void drawSelectSlides(QPainter &p)
{
    // The tilted sheet behind.
    p.save();
    p.translate(12, 12);
    p.rotate(-15);
    p.setPen(QPen(GREY, 1));
    p.setBrush(WHITE);
    p.drawRect(QRectF(-9, -10, 18, 19));
    p.restore();
    // The framed picture: a frame, a sky, a hill and a sun.
    p.setPen(QPen(OLIVE, 2));
    p.setBrush(TEAL);
    p.drawRect(QRectF(5, 6, 14, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(GREEN);
    p.drawPolygon(QPolygonF({QPointF(6, 17), QPointF(11, 11), QPointF(15, 15), QPointF(18, 13), QPointF(18, 17)}));
    p.setBrush(YELLOW);
    p.drawEllipse(QRectF(13.5, 7.5, 3, 3));
}

void drawArrow(QPainter &p, bool pointsRight)
{
    if (!pointsRight) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    QLinearGradient shade(0, 4, 0, 20);
    shade.setColorAt(0, QColor(90, 150, 255));
    shade.setColorAt(1, QColor(0, 40, 170));
    p.setPen(QPen(QColor(0, 20, 110), 1));
    p.setBrush(shade);
    p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(12, 9), QPointF(12, 3.5), QPointF(21.5, 12),
                             QPointF(12, 20.5), QPointF(12, 15), QPointF(3, 15)}));
}

} // namespace

QIcon selectSlidesGlyph() { return vectorIcon(GLYPH_SIZE, drawSelectSlides); }

QIcon projectorGlyph() { return vectorIcon(GLYPH_SIZE, drawProjector); }

QIcon arrowGlyph(bool pointsRight)
{
    return vectorIcon(GLYPH_SIZE, [pointsRight](QPainter &p) { drawArrow(p, pointsRight); });
}

// The same drawing serves the window icon at every size the window manager asks for.
QIcon projectorIcon() { return projectorGlyph(); }

// Painted into an image rather than through the icon, whose pixmaps need a running GUI:
// the packaging tool that calls this has none.
QImage projectorPicture(int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(qreal(size) / GLYPH_SIZE, qreal(size) / GLYPH_SIZE);
    drawProjector(painter);
    return picture;
}

} // namespace vantelo
