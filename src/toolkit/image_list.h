#pragma once

#include "toolkit/colors.h"

#include <QImage>
#include <QObject>

#include <vector>

namespace vantelo {

// A list of pictures of one size, the frames of an animation. Users that keep a pointer to
// a list hear of its end through QObject::destroyed.
class TImageList final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TImageList)
public:
    explicit TImageList(int width = 16, int height = 16, QObject *parent = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_frames.size()); }

    // Appends a frame and returns its index. A frame of another size than the list's
    // fails with "Invalid image size" and leaves the list as it was.
    int add(const QImage &frame);
    void clear();

    // Copies frame index into `into`, sized to the list's width and height, over the
    // background colour (transparent when it is clNone). An index outside the list leaves
    // `into` as it was and answers false.
    bool getBitmap(int index, QImage &into) const;

    TColor BkColor() const { return m_bkColor; }
    void setBkColor(TColor color) { m_bkColor = color; }
    // Kept for the drawing styles that blend a frame with a highlight; plain copies
    // (getBitmap) do not use it.
    TColor BlendColor() const { return m_blendColor; }
    void setBlendColor(TColor color) { m_blendColor = color; }

private:
    int m_width = 16;
    int m_height = 16;
    std::vector<QImage> m_frames;
    TColor m_bkColor = clNone;
    TColor m_blendColor = clNone;
};

} // namespace vantelo
