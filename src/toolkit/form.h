#pragma once

#include "toolkit/timer.h"

#include <QPainter>
#include <QWidget>

namespace vantelo {

// A top-level window whose paint and resize events are assignable slots, so that a
// component can save the handler it finds, install its own, chain to the old one and put
// it back later. Painting handlers draw through Canvas(), which is valid only while a
// paint event runs. The form never erases its background by itself before painting, so a
// painted background does not flicker; with no paint handler it fills its own colour.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);

    // Difference between the outer size (frame and caption included) and the client size.
    // The frame a window manager draws is known only after the window is shown and differs
    // between window managers; stored places and sizes use this fixed design frame instead,
    // so that they round-trip exactly from one run to the next.
    static constexpr int FrameWidth = 16;
    static constexpr int FrameHeight = 39;
    // Places and sizes are kept within what a window system can show (16-bit coordinates),
    // so that a wild stored value cannot overflow the geometry or ask for a picture of
    // billions of pixels.
    static constexpr int MaxCoordinate = 32767;
    static constexpr int MaxSize = 8192;

    TNotifyEvent OnPaint;
    TNotifyEvent OnResize;

    QPainter *Canvas() const { return m_canvas; }

    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    QRect ClientRect() const { return rect(); }

    int Top() const { return pos().y(); }
    int Left() const { return pos().x(); }
    int OuterWidth() const { return width() + FrameWidth; }
    int OuterHeight() const { return height() + FrameHeight; }
    void setTop(int top);
    void setLeft(int left);
    void setOuterWidth(int width);
    void setOuterHeight(int height);
    void setClientSize(int width, int height);

    bool isNormalState() const;
    // Whether the window has a place on screen: it has been shown or placed. Before that its
    // place is only Qt's 0, 0, which is no place to remember.
    bool hasPlace() const;

    // Repaint the whole client area later, without erasing it first.
    void Invalidate() { update(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void resizeNow(int width, int height);
    void notifyResize();

    QPainter *m_canvas = nullptr;
    bool m_shown = false;
};

} // namespace vantelo
