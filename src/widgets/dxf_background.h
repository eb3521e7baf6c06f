#pragma once

#include "toolkit/colors.h"
#include "toolkit/form.h"
#include "toolkit/image_list.h"
#include "toolkit/timer.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <variant>

class QPainter;

namespace vantelo {

enum TdxfFillStyle : uint8_t { fsHorz = 0, fsVert = 1 };

// What a component hears from the form it sits on about the form's other components.
enum TOperation : uint8_t { opInsert, opRemove };

// A picture in whatever form it was given; drawn as it is, never converted in place.
using TGraphic = std::variant<std::monostate, QImage, QPixmap>;

// Paints 256 bands from beginColor (top or left edge) to endColor (bottom or right edge)
// into rect. Only the three low bytes of each colour are read.
void FillGradient(QPainter &canvas, const QRect &rect, TColor beginColor, TColor endColor, bool vertical);

class TdxfBackGround;

class TdxfBkColor final {
    Q_DISABLE_COPY_MOVE(TdxfBkColor)
public:
    explicit TdxfBkColor(TdxfBackGround &backGround) : m_bg(backGround) {}

    TColor BeginColor() const { return m_beginColor; }
    void setBeginColor(TColor color);
    TColor EndColor() const { return m_endColor; }
    void setEndColor(TColor color);
    TdxfFillStyle FillStyle() const { return m_fillStyle; }
    void setFillStyle(TdxfFillStyle style);

private:
    void changed();

    TColor m_beginColor = clBlue;
    TColor m_endColor = clBlack;
    TdxfFillStyle m_fillStyle = fsVert;
    TdxfBackGround &m_bg;
};

class TdxfBkAnimate final {
    Q_DISABLE_COPY_MOVE(TdxfBkAnimate)
public:
    explicit TdxfBkAnimate(TdxfBackGround &backGround);

    TImageList *ImageList() const { return m_imageList; }
    // Also gives the list the host form's colour as its background and blend colour, so
    // frames come out opaque; that changes the list for all its users.
    void setImageList(TImageList *list);

    // 1..1000; out-of-range values are brought into it. The timer waits 1001 - speed ms.
    int Speed() const { return m_speed; }
    void setSpeed(int speed);

    const TTimer &Timer() const { return m_timer; }
    // Index of the frame the next paint shows.
    int Staff() const { return m_staff; }

private:
    friend class TdxfBackGround;
    void forgetImageList();

    TdxfBackGround &m_bg;
    TImageList *m_imageList = nullptr;
    QMetaObject::Connection m_imageListGone;
    int m_speed = 700;
    TTimer m_timer;
    QImage m_bitmap;
    int m_staff = 0;
};

// Paints the client area of the form it is placed on: a tiled animation when its image
// list holds frames, else a tiled picture when it has one, else the gradient. It takes
// over the form's paint and resize handlers, calls the ones it found after its own work,
// and puts them back when it is destroyed. One per form.
//
// There is no form designer here: a component is always at run time, hooked from the end
// of its construction until its destruction, and its timer always animates.
class TdxfBackGround final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TdxfBackGround)
public:
    // owner must be a TForm (or derived) without a TdxfBackGround yet; otherwise this
    // throws vantelo::Error and the form is left exactly as it was.
    explicit TdxfBackGround(QObject *owner);
    ~TdxfBackGround() override;

    TdxfBkColor *BkColor() { return &m_bkColor; }
    TdxfBkAnimate *BkAnimate() { return &m_bkAnimate; }
    const TGraphic &BkPicture() const { return m_picture; }
    // Takes a copy; the new picture shows at the next paint.
    void setBkPicture(const TGraphic &picture);

    // The host form; null once it has begun to be destroyed.
    TForm *Form() const;

    // Notice of a component joining or leaving the form (or an image list ending).
    void Notification(QObject *component, TOperation operation);

    // Installed as the form's handlers; each passes sender on to the handler it chains to.
    // Outside a paint event the form has no canvas, and NewPaint only chains.
    void NewPaint(QObject *sender);
    void NewResize(QObject *sender);
    void AnimateTimer(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintBackground();
    bool hasPicture() const;
    bool hasFrames() const;

    QPointer<QWidget> m_form;
    TdxfBkAnimate m_bkAnimate{*this};
    TdxfBkColor m_bkColor{*this};
    TGraphic m_picture;
    TNotifyEvent m_oldPaint;
    TNotifyEvent m_oldResize;
    bool m_hooked = false;
};

} // namespace vantelo
