#include "capture/x11_screen_grabber.h"

#include "os/errors.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace vantelo {

namespace {

class X11ScreenGrabber final : public IScreenGrabber {
public:
    QImage grab() override
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            throw Error(QStringLiteral("No display to capture"));
        const QPixmap pixmap = screen->grabWindow(0);
        if (pixmap.isNull())
            throw Error(QStringLiteral("The display cannot be captured on this desktop (%1)")
                            .arg(QGuiApplication::platformName()));
        return pixmap.toImage();
    }
};

} // namespace

std::unique_ptr<IScreenGrabber> makeX11ScreenGrabber() { return std::make_unique<X11ScreenGrabber>(); }

} // namespace vantelo
