#pragma once

#include <QLabel>

#include <functional>

namespace vantelo {

// A label laid out in design pixels that never cuts its text. The faces the design names are
// often missing and a wider one stands in, so the label grows to fit its text whenever the
// text or the font changes, never below its designed size. It keeps its left edge: where it
// belongs (a right edge kept, a centre) is its owner's to say. A label may take clicks: its
// click handler runs through the error guard, on a left button released over it.
class TLabel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLabel)
public:
    explicit TLabel(const QString &caption, QWidget *parent = nullptr);

    // The designed place and size; the label then fits its text.
    void setDesignGeometry(const QRect &place);
    void setCaption(const QString &caption);

    std::function<void()> OnClick;

protected:
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fit();

    QSize m_designSize;
};

} // namespace vantelo
