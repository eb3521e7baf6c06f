#include "toolkit/form.h"

#include "os/guard.h"

#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace vantelo {

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Every call places the window, also where it already is: a window not yet shown sits at
// 0, 0, and one placed there must not go where the window manager puts new windows.
void TForm::setTop(int top)
{
    move(pos().x(), std::clamp(top, -MaxCoordinate, MaxCoordinate));
}

void TForm::setLeft(int left)
{
    move(std::clamp(left, -MaxCoordinate, MaxCoordinate), pos().y());
}

bool TForm::hasPlace() const { return m_shown || testAttribute(Qt::WA_Moved); }

void TForm::setOuterWidth(int width)
{
    resizeNow(std::clamp(int64_t(width) - FrameWidth, int64_t(0), int64_t(MaxSize)), height());
}

void TForm::setOuterHeight(int height)
{
    resizeNow(width(), std::clamp(int64_t(height) - FrameHeight, int64_t(0), int64_t(MaxSize)));
}

void TForm::setClientSize(int width, int height) { resizeNow(width, height); }

bool TForm::isNormalState() const
{
    return !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TForm::resizeNow(int width, int height)
{
    if (width == this->width() && height == this->height())
        return;
    resize(width, height);
    if (!isVisible()) {
        // A hidden widget would hold the notice back until it is shown; the handlers
        // expect it at once, as a window that already exists gives it.
        setAttribute(Qt::WA_PendingResizeEvent, false);
        notifyResize();
    }
}

void TForm::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_canvas = &painter;
    if (!OnPaint)
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
    else
        guarded([this] { OnPaint(this); });
    m_canvas = nullptr;
}

void TForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    notifyResize();
}

void TForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Minimising and restoring keep the size in Qt, but they are size changes of the
    // window all the same, and the handlers want to hear of them.
    if (event->type() == QEvent::WindowStateChange)
        notifyResize();
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets its first size notice when it first appears on screen.
    if (!std::exchange(m_shown, true))
        notifyResize();
}

void TForm::notifyResize()
{
    if (OnResize)
        guarded([this] { OnResize(this); });
}

} // namespace vantelo
