/*
 * Wraps a drawing function in an icon engine that keeps no pixmaps and runs the function anew for
 * each request. paint() and scaledPixmap() both go through pixmap(), which works in real pixels,
 * and then set the device pixel ratio on the result.
 */
#include "toolkit/vector_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace vantelo {

namespace {

class VectorIconEngine final : public QIconEngine {
public:
    VectorIconEngine(int designSize, std::function<void(QPainter &)> draw)
        : m_designSize(designSize), m_draw(std::move(draw))
    {
    }

    QIconEngine *clone() const override { return new VectorIconEngine(m_designSize, m_draw); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A 16 x 16 rect at ratio 2 is drawn as 32 x 32 pixels; the ratio set next makes them
        // cover the rect exactly.
        QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    // size is in the pixels of the pixmap asked for; at a device pixel ratio above 1, QIcon
    // asks for that many more.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is passed on.
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            // With a design size of 16 and 32 pixels asked for, one unit spans 2 pixels.
            painter.scale(qreal(size.width()) / m_designSize, qreal(size.height()) / m_designSize);
            m_draw(painter);
        }
        // Styles need a QApplication; without one a disabled icon looks like a normal one.
        if (mode == QIcon::Disabled && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        return drawn;
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap drawn = pixmap(size, mode, state);
        drawn.setDevicePixelRatio(scale);
        return drawn;
    }

private:
    int m_designSize;
    std::function<void(QPainter &)> m_draw;
};

} // namespace

QIcon vectorIcon(int designSize, std::function<void(QPainter &painter)> draw)
{
    return QIcon(new VectorIconEngine(designSize, std::move(draw)));
}

} // namespace vantelo
