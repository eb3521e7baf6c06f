/*
 * Keeps equally sized frames and composes one at a time over a background colour into an image the
 * caller owns. The size is fixed at construction and add refuses a frame of any other, so
 * getBitmap can size its buffer without looking at the frame.
 */
#include "toolkit/image_list.h"

#include "os/errors.h"

#include <QPainter>

#include <algorithm>

namespace vantelo {

// A negative size becomes 0, and such a list takes no frame, since an image without pixels is
// null.
TImageList::TImageList(int width, int height, QObject *parent)
    : QObject(parent), m_width(std::max(0, width)), m_height(std::max(0, height))
{
}

int TImageList::add(const QImage &frame)
{
    if (frame.isNull() || frame.width() != m_width || frame.height() != m_height)
        throw Error(QStringLiteral("Invalid image size"));
    m_frames.push_back(frame);
    return Count() - 1;
}

void TImageList::clear()
{
    m_frames.clear();
}

bool TImageList::getBitmap(int index, QImage &into) const
{
    if (index < 0 || index >= Count())
        return false;
    constexpr auto format = QImage::Format_ARGB32_Premultiplied;
    // Animations copy a frame on every paint; keep the caller's buffer when it fits.
    if (into.size() != QSize(m_width, m_height) || into.format() != format)
        into = QImage(m_width, m_height, format);
    // Wipes what a reused buffer still holds, which would otherwise show through the frame's
    // transparent pixels.
    into.fill(m_bkColor == clNone ? QColor(Qt::transparent) : toQColor(m_bkColor));
    QPainter painter(&into);
    painter.drawImage(0, 0, m_frames[size_t(index)]);
    return true;
}

} // namespace vantelo
