/*
 * Sizes a label to its text and turns a left press and release over it into a click. Placing, a
 * new caption and a font change all end in fit, which starts from the stored design size, so a
 * label that grew for a long text shrinks again for a short one.
 */
#include "toolkit/label.h"

#include "os/guard.h"

#include <QEvent>
#include <QMouseEvent>

namespace vantelo {

TLabel::TLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {}

void TLabel::setDesignGeometry(const QRect &place)
{
    m_designSize = place.size();
    setGeometry(place);
    fit();
}

void TLabel::setCaption(const QString &caption)
{
    setText(caption);
    fit();
}

void TLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void TLabel::mousePressEvent(QMouseEvent *event)
{
    // The release comes only to the widget that took the press.
    if (OnClick && event->button() == Qt::LeftButton)
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!OnClick || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    guarded(OnClick);
}

void TLabel::fit()
{
    // Takes the larger of each side: a design of 100x20 with a hint of 130x18 gives 130x20.
    resize(m_designSize.expandedTo(sizeHint()));
}

} // namespace vantelo
