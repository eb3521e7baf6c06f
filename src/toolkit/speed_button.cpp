/*
 * Sets up an icon-only tool button and passes its clicks to a replaceable handler.
 */
#include "toolkit/speed_button.h"

#include "os/guard.h"

namespace vantelo {

TSpeedButton::TSpeedButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    // Without a focus policy, a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            guarded(OnClick);
    });
}

void TSpeedButton::setGlyph(const QIcon &glyph, QSize size)
{
    setIcon(glyph);
    setIconSize(size);
}

} // namespace vantelo
