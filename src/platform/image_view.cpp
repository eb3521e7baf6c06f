/*
 * Holds one picture and paints it over the whole widget; loading a file ends in setPicture, which
 * stores the picture and schedules the repaint.
 */
#include "platform/image_view.h"

#include "platform/guard.h"
#include "platform/picture.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantelo {

TImage::TImage(QWidget *parent) : QWidget(parent) {}

void TImage::LoadFromFile(const QString &fileName)
{
    // LoadPicture throws before setPicture runs, so a failed load leaves m_picture untouched.
    setPicture(LoadPicture(fileName));
}

void TImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        guarded([&] { OnMouseUp(event->button()); });
}

} // namespace vantelo
