#pragma once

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
    void setPicture(const QImage &picture);
    const QImage &Picture() const { return m_picture; }

    std::function<void(Qt::MouseButton button)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

} // namespace vantelo
