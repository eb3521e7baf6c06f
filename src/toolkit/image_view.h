#pragma once

#include "image/picture.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace vantelo {

// The picture view: shows its picture stretched to its own size (aspect not kept) and
// tells of mouse button releases over it.
class TImage final : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    // Loads a file through the picture loader; on failure the view keeps its old picture.
    void LoadFromFile(const QString &fileName);
    void setPicture(TPicture picture);
    const TPicture &Picture() const { return m_picture; }

    std::function<void(Qt::MouseButton button)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const QImage &decodedFor(QSize pixels);

    TPicture m_picture;
    // The picture as decoded for a view of m_decodedFor pixels, which serves every view up
    // to that size: shrinking the view decodes nothing again.
    QImage m_decoded;
    QSize m_decodedFor;
    // Its data is damaged beyond its header: the view stays empty, and publishing the
    // slide is where the error is told.
    bool m_undecodable = false;
};

} // namespace vantelo
