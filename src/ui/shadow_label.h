#pragma once

#include "toolkit/label.h"

namespace vantelo {

// A one-line label with a drop shadow: the text is drawn once in the palette's highlight
// colour for raised surfaces (QPalette::Light), shifted right and down, and once in the
// window-text colour over it. The background is left alone, so the label is transparent.
// It fits its text with the shadow.
class ShadowLabel final : public TLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShadowLabel)
public:
    static constexpr int ShadowOffset = 2;

    explicit ShadowLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vantelo
