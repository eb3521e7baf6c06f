#include "widgets/dxf_background.h"

#include "os/errors.h"
#include "toolkit/muldiv.h"

#include <QChildEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vantelo {

namespace {

constexpr int BANDS = 256;
constexpr int SPEED_MIN = 1;
constexpr int SPEED_MAX = 1000;

int channel(TColor color, int shift)
{
    return int((color >> shift) & 0xFF);
}

// Checked before the component joins the owner, so that a refused component never
// shows up among the form's children, not even for a moment.
QObject *hostForm(QObject *owner)
{
    auto *form = qobject_cast<TForm *>(owner);
    if (!form)
        throw Error(QStringLiteral("TdxfBackGround can be placed only on a TForm descendant"));
    if (form->findChild<TdxfBackGround *>(QString(), Qt::FindDirectChildrenOnly))
        throw Error(QStringLiteral("Form should have only a single TdxfBackGround"));
    return form;
}

// Draws at (0, 0), then every step across and down while inside width x height; the
// tiles at the right and bottom edges are whole and left to the clipping. A zero step
// would never leave the area, so such a tile draws nothing.
template <class Draw>
void tile(int width, int height, int stepX, int stepY, Draw draw)
{
    if (stepX <= 0 || stepY <= 0)
        return;
    for (int64_t y = 0; y < height; y += stepY)
        for (int64_t x = 0; x < width; x += stepX)
            draw(QPoint(int(x), int(y)));
}

bool isEmpty(const TGraphic &picture)
{
    if (const auto *image = std::get_if<QImage>(&picture))
        return image->isNull();
    if (const auto *pixmap = std::get_if<QPixmap>(&picture))
        return pixmap->isNull();
    return true;
}

} // namespace

void FillGradient(QPainter &canvas, const QRect &rect, TColor beginColor, TColor endColor, bool vertical)
{
    const int r1 = channel(beginColor, 0), g1 = channel(beginColor, 8), b1 = channel(beginColor, 16);
    const int r2 = channel(endColor, 0), g2 = channel(endColor, 8), b2 = channel(endColor, 16);
    // Edges as exclusive coordinates, so that the bands meet without gaps or overlaps.
    const int origin = vertical ? rect.top() : rect.left();
    const int span = vertical ? rect.height() : rect.width();
    int nearEdge = origin;
    for (int i = 0; i < BANDS; ++i) {
        const int farEdge = origin + MulDiv(i + 1, span, BANDS);
        const QColor color(r1 + MulDiv(i, r2 - r1, BANDS - 1), g1 + MulDiv(i, g2 - g1, BANDS - 1),
                           b1 + MulDiv(i, b2 - b1, BANDS - 1));
        const QRect band = vertical ? QRect(rect.left(), nearEdge, rect.width(), farEdge - nearEdge)
                                    : QRect(nearEdge, rect.top(), farEdge - nearEdge, rect.height());
        // Below 256 pixels some bands are empty; an empty rectangle fills nothing.
        if (band.width() > 0 && band.height() > 0)
            canvas.fillRect(band, color);
        nearEdge = farEdge;
    }
}

void TdxfBkColor::setBeginColor(TColor color)
{
    if (color == m_beginColor)
        return;
    m_beginColor = color;
    changed();
}

void TdxfBkColor::setEndColor(TColor color)
{
    if (color == m_endColor)
        return;
    m_endColor = color;
    changed();
}

void TdxfBkColor::setFillStyle(TdxfFillStyle style)
{
    if (style == m_fillStyle)
        return;
    m_fillStyle = style;
    changed();
}

void TdxfBkColor::changed()
{
    m_bg.NewResize(m_bg.Form());
}

TdxfBkAnimate::TdxfBkAnimate(TdxfBackGround &backGround) : m_bg(backGround)
{
    m_timer.setInterval(uint32_t(SPEED_MAX + 1 - m_speed));
}

void TdxfBkAnimate::setImageList(TImageList *list)
{
    if (list == m_imageList)
        return;
    QObject::disconnect(m_imageListGone);
    m_imageList = list;
    if (!list)
        return;
    // A list may live anywhere, not only on the form; its end must reach us wherever.
    m_imageListGone = QObject::connect(list, &QObject::destroyed, &m_timer,
                                       [this](QObject *gone) { m_bg.Notification(gone, opRemove); });
    if (const TForm *form = m_bg.Form()) {
        const TColor formColor = toTColor(form->palette().color(QPalette::Window));
        list->setBkColor(formColor);
        list->setBlendColor(formColor);
    }
}

void TdxfBkAnimate::setSpeed(int speed)
{
    m_speed = std::clamp(speed, SPEED_MIN, SPEED_MAX);
    m_timer.setInterval(uint32_t(SPEED_MAX + 1 - m_speed));
}

void TdxfBkAnimate::forgetImageList()
{
    QObject::disconnect(m_imageListGone);
    m_imageList = nullptr;
}

TdxfBackGround::TdxfBackGround(QObject *owner) : QObject(hostForm(owner)), m_form(qobject_cast<TForm *>(parent()))
{
    m_bkAnimate.m_timer.setOnTimer([this](QObject *sender) { AnimateTimer(sender); });

    // Copy first: should a copy fail, the form has not been touched yet. Swapping the new
    // handlers in cannot fail.
    TForm *form = Form();
    TNotifyEvent newPaint = [this](QObject *sender) { NewPaint(sender); };
    TNotifyEvent newResize = [this](QObject *sender) { NewResize(sender); };
    m_oldPaint = form->OnPaint;
    m_oldResize = form->OnResize;
    form->OnPaint.swap(newPaint);
    form->OnResize.swap(newResize);
    form->installEventFilter(this);
    m_hooked = true;
}

TdxfBackGround::~TdxfBackGround()
{
    // A form that is being destroyed has already lost its handler slots; nothing to give
    // back then.
    if (TForm *form = Form(); m_hooked && form) {
        form->OnPaint = std::move(m_oldPaint);
        form->OnResize = std::move(m_oldResize);
    }
}

TForm *TdxfBackGround::Form() const
{
    // Children are destroyed by the QWidget part of the form, after the TForm part is gone;
    // the cast fails from then on.
    return qobject_cast<TForm *>(m_form.data());
}

void TdxfBackGround::setBkPicture(const TGraphic &picture)
{
    m_picture = picture;
}

void TdxfBackGround::Notification(QObject *component, TOperation operation)
{
    if (operation == opRemove && component && component == static_cast<QObject *>(m_bkAnimate.m_imageList))
        m_bkAnimate.forgetImageList();
}

bool TdxfBackGround::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.data()) {
        if (event->type() == QEvent::ChildRemoved)
            Notification(static_cast<QChildEvent *>(event)->child(), opRemove);
        else if (event->type() == QEvent::ChildAdded)
            Notification(static_cast<QChildEvent *>(event)->child(), opInsert);
    }
    return QObject::eventFilter(watched, event);
}

bool TdxfBackGround::hasPicture() const
{
    return !isEmpty(m_picture);
}

bool TdxfBackGround::hasFrames() const
{
    return m_bkAnimate.m_imageList && m_bkAnimate.m_imageList->Count() > 0;
}

void TdxfBackGround::NewPaint(QObject *sender)
{
    // The form's own painting goes on top of the background, also when the background
    // failed; the failure is passed on afterwards.
    try {
        paintBackground();
    } catch (...) {
        if (m_oldPaint)
            m_oldPaint(sender);
        throw;
    }
    if (m_oldPaint)
        m_oldPaint(sender);
}

void TdxfBackGround::paintBackground()
{
    TForm *form = Form();
    QPainter *canvas = form ? form->Canvas() : nullptr;
    if (!canvas)
        return;
    const int w = form->ClientWidth();
    const int h = form->ClientHeight();
    if (hasFrames()) {
        QImage &frame = m_bkAnimate.m_bitmap;
        m_bkAnimate.m_imageList->getBitmap(m_bkAnimate.m_staff, frame);
        tile(w, h, frame.width(), frame.height(), [&](QPoint at) { canvas->drawImage(at, frame); });
    } else if (const auto *image = std::get_if<QImage>(&m_picture); image && !image->isNull()) {
        tile(w, h, image->width(), image->height(), [&](QPoint at) { canvas->drawImage(at, *image); });
    } else if (const auto *pixmap = std::get_if<QPixmap>(&m_picture); pixmap && !pixmap->isNull()) {
        tile(w, h, pixmap->width(), pixmap->height(), [&](QPoint at) { canvas->drawPixmap(at, *pixmap); });
    } else {
        FillGradient(*canvas, form->ClientRect(), m_bkColor.BeginColor(), m_bkColor.EndColor(),
                     m_bkColor.FillStyle() == fsVert);
    }
}

void TdxfBackGround::NewResize(QObject *sender)
{
    if (m_oldResize)
        m_oldResize(sender);
    // Tiles do not depend on the size, and the next animation step repaints anyway.
    if (hasPicture() || hasFrames())
        return;
    if (TForm *form = Form())
        form->Invalidate();
}

void TdxfBackGround::AnimateTimer(QObject *)
{
    if (!hasFrames())
        return;
    if (TForm *form = Form())
        form->Invalidate();
    m_bkAnimate.m_staff = (m_bkAnimate.m_staff + 1) % m_bkAnimate.m_imageList->Count();
}

} // namespace vantelo
