#include "toolkit/label.h"

#include <QEvent>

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

void TLabel::fit()
{
    resize(m_designSize.expandedTo(sizeHint()));
}

} // namespace vantelo
