/*
 * Paints one line of text twice, the shadow before the text, and asks layouts for the extra room
 * the shadow takes.
 */
#include "ui/shadow_label.h"

#include <QPainter>

namespace vantelo {

ShadowLabel::ShadowLabel(const QString &text, QWidget *parent)
    : TLabel(text, parent)
{
    // Keeps the spare two pixels at the right and bottom, where the shadow falls.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QSize ShadowLabel::sizeHint() const
{
    return TLabel::sizeHint() + QSize(ShadowOffset, ShadowOffset);
}

void ShadowLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const QRect area = contentsRect();
    const int flags = int(alignment()) | Qt::TextSingleLine;
    // Shadow first, so that the text covers it where they overlap.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(area.translated(ShadowOffset, ShadowOffset), flags, text());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, text());
}

} // namespace vantelo
