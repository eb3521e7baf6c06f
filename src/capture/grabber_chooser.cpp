#include "capture/grabber_chooser.h"

#include "capture/portal_screen_grabber.h"
#include "capture/x11_display.h"
#include "capture/x11_screen_grabber.h"
#include "os/errors.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace vantelo {

namespace {

// Capturing that cannot work here: every try says why, and nothing is listed to choose from.
class NoCapture final : public ICaptureBackend {
public:
    explicit NoCapture(QString why)
        : m_why(std::move(why))
    {
    }
    void beginCapture(const CaptureRun &) override { throw Error(m_why); }
    QImage grab() override { throw Error(m_why); }
    bool desktopAsks() override { return false; }
    QList<MonitorChoice> monitors() override { return {}; }
    QList<WindowChoice> windows() override { return {}; }
    QImage thumbnail(const ShareTarget &, QSize) override { return {}; }

private:
    QString m_why;
};

bool onXWayland()
{
    try {
        return X11Display().isXWayland();
    } catch (const Error &) {
        // No X display at all: the X11 grab says so when it is used.
        return false;
    }
}

std::unique_ptr<ICaptureBackend> chooseBackend()
{
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return makePortalScreenGrabber(QDBusConnection::sessionBus());
    if (!onXWayland())
        return makeX11ScreenGrabber();
    // The X server is XWayland, whatever the environment says (a session started without
    // WAYLAND_DISPLAY, a terminal that lost it): its pictures would be black.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return makePortalScreenGrabber(bus);
    return std::make_unique<NoCapture>(QStringLiteral(
        "The screen cannot be captured: this X display is XWayland, which shows only the windows of X11 programs, "
        "and no session bus leads to the desktop portal"));
}

class ChoosingScreenGrabber final : public ICaptureBackend {
public:
    void beginCapture(const CaptureRun &run) override { chosen().beginCapture(run); }
    void endCapture() override
    {
        if (m_chosen)
            m_chosen->endCapture();
    }
    QImage grab() override { return chosen().grab(); }
    bool desktopAsks() override { return chosen().desktopAsks(); }
    QList<MonitorChoice> monitors() override { return chosen().monitors(); }
    QList<WindowChoice> windows() override { return chosen().windows(); }
    QImage thumbnail(const ShareTarget &target, QSize bounds) override { return chosen().thumbnail(target, bounds); }

private:
    ICaptureBackend &chosen()
    {
        if (!m_chosen)
            m_chosen = chooseBackend();
        return *m_chosen;
    }

    std::unique_ptr<ICaptureBackend> m_chosen;
};

} // namespace

std::unique_ptr<ICaptureBackend> makeScreenGrabber() { return std::make_unique<ChoosingScreenGrabber>(); }

} // namespace vantelo
