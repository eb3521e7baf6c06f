#include "capture/grabber_chooser.h"

#include "capture/portal_screen_grabber.h"
#include "capture/x11_screen_grabber.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>

namespace vantelo {

namespace {

// Under XWayland the X11 grab copies only the X11 windows over black. XWayland names its
// outputs XWAYLAND0, XWAYLAND1, ... up to version 22, and after the compositor's outputs
// since; a Wayland login also says so in XDG_SESSION_TYPE.
bool isWaylandSession()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("wayland"))
        return true;
    if (platform != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return (screen && screen->name().startsWith(QLatin1String("XWAYLAND")))
           || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

class ChoosingScreenGrabber final : public IScreenGrabber {
public:
    void beginCapture() override { chosen().beginCapture(); }
    void endCapture() override
    {
        if (m_chosen)
            m_chosen->endCapture();
    }
    QImage grab() override { return chosen().grab(); }

private:
    IScreenGrabber &chosen()
    {
        if (!m_chosen)
            m_chosen = isWaylandSession() ? makePortalScreenGrabber(QDBusConnection::sessionBus()) : makeX11ScreenGrabber();
        return *m_chosen;
    }

    std::unique_ptr<IScreenGrabber> m_chosen;
};

} // namespace

std::unique_ptr<IScreenGrabber> makeScreenGrabber() { return std::make_unique<ChoosingScreenGrabber>(); }

} // namespace vantelo
