#pragma once

#include <QToolButton>

#include <functional>

namespace vantelo {

// A flat button with a glyph that shows its hint as a tool-tip; its click handler runs
// through the error guard.
class TSpeedButton final : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget *parent = nullptr);

    // The glyph is shown at size (in device-independent pixels).
    void setGlyph(const QIcon &glyph, QSize size);
    void setHint(const QString &hint) { setToolTip(hint); }

    std::function<void()> OnClick;
};

} // namespace vantelo
