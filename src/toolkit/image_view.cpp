/*
 * Paints a picture stretched over the widget and decodes it only when a paint needs it. setPicture
 * just drops the cached image, and the next paintEvent asks decodedFor for one large enough. The
 * cached image, the size it was made for and the failure flag describe one picture, so they are
 * reset together.
 */
#include "toolkit/image_view.h"

#include "os/guard.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantelo {

TImage::TImage(QWidget *parent) : QWidget(parent) {}

void TImage::LoadFromFile(const QString &fileName)
{
    setPicture(LoadPicture(fileName));
}

void TImage::setPicture(TPicture picture)
{
    m_picture = std::move(picture);
    m_decoded = QImage();
    m_decodedFor = QSize();
    m_undecodable = false;
    update();
}

const QImage &TImage::decodedFor(QSize pixels)
{
    // Both sides must fit: after a decode for 800x600, a 400x300 view reuses it, while 600x700
    // decodes again.
    const bool covered = !m_decodedFor.isEmpty() && pixels.width() <= m_decodedFor.width()
                         && pixels.height() <= m_decodedFor.height();
    if (m_undecodable || covered)
        return m_decoded;
    try {
        m_decoded = m_picture.decode(pixels);
        m_decodedFor = pixels;
    } catch (...) {
        m_decoded = QImage();
        // Keeps later paints from repeating a decode that fails; only setPicture clears it.
        m_undecodable = true;
    }
    return m_decoded;
}

void TImage::paintEvent(QPaintEvent *)
{
    // Decoded in physical pixels, so the picture is as sharp as the screen allows.
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (m_picture.isEmpty() || pixels.isEmpty())
        return;
    const QImage &picture = decodedFor(pixels);
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), picture);
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        guarded([&] { OnMouseUp(event->button()); });
}

} // namespace vantelo
