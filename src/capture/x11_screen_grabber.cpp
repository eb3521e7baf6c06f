/*
 * Takes pictures of a monitor, the whole screen or one window through an X connection that is
 * opened at the first use and then kept. beginCapture stores the run and checks its target; grab
 * looks up where the target lies at that moment and reads those pixels, so a move between two
 * pictures is followed. When the run wants to hear of changes, a damage watch is given watchedArea
 * to ask for the place. A missing X server gives empty lists and thumbnails, while beginCapture
 * and grab let the error through.
 */
#include "capture/x11_screen_grabber.h"

#include "capture/x11_damage_watch.h"
#include "capture/x11_display.h"
#include "capture/x11_windows.h"
#include "os/errors.h"

#include <QCoreApplication>

#include <optional>

namespace vantelo {

namespace {

// The title is the one kept in the target, since a destroyed window can no longer be asked for it.
QString windowClosed(const ShareTarget &target)
{
    return QStringLiteral("The shared window \"%1\" was closed: sharing has ended.").arg(target.title);
}

class X11ScreenGrabber final : public ICaptureBackend {
public:
    explicit X11ScreenGrabber(QByteArray displayName)
        : m_displayName(std::move(displayName))
    {
    }

    // The display is opened first, so that when no server answers the error leaves the earlier run
    // as it was. The old watch goes before m_run is replaced because its callback reads m_run.
    // m_run and m_fellBack must be set before areaOf, which sends its notice through the one and
    // consults the other.
    void beginCapture(const CaptureRun &run) override
    {
        X11Display &shown = display();
        m_watch.reset();
        m_run = run;
        m_fellBack = false;
        m_last = QImage();
        if (run.target.kind == ShareTarget::Kind::Window && !placeOf(shown, run.target.window).exists)
            throw ShareEnded(windowClosed(run.target));
        // A monitor that is gone is told about now, at the start.
        areaOf(run.target, true);
        if (run.changed)
            m_watch = std::make_unique<X11DamageWatch>(shown, [this] { return watchedArea(); }, run.changed);
        // The round trips above may have read events into the connection's queue, where the socket
        // no longer signals them. Handing them over here keeps them from waiting for later
        // traffic.
        shown.dispatchEvents();
    }

    void endCapture() override
    {
        // The watch goes first, while the run its callback reads is still whole. The connection
        // stays open for the next run and for the lists.
        m_watch.reset();
        m_run = CaptureRun();
        m_last = QImage();
    }

    QImage grab() override
    {
        X11Display &shown = display();
        // With capturing true, areaOf has no path that returns nothing, so its result is
        // dereferenced unchecked.
        QImage picture = m_run.target.kind == ShareTarget::Kind::Window ? grabWindow(shown)
                                                                       : shown.pixels(*areaOf(m_run.target, true));
        shown.dispatchEvents();
        // A null picture gets here for a monitor or the screen; for a window, grabWindow throws
        // instead of returning one.
        if (picture.isNull())
            throw Error(QStringLiteral("The display cannot be captured: its screen is empty"));
        return picture;
    }

    bool desktopAsks() override { return false; }

    QList<MonitorChoice> monitors() override
    {
        QList<MonitorChoice> choices;
        if (X11Display *shown = tryDisplay()) {
            for (const X11Monitor &monitor : shown->monitors())
                choices.append({monitor.name, monitor.area.size(), monitor.primary});
        }
        return choices;
    }

    QList<WindowChoice> windows() override
    {
        QList<WindowChoice> choices;
        if (X11Display *shown = tryDisplay()) {
            for (const X11Window &window : topLevelWindows(*shown, QCoreApplication::applicationPid()))
                choices.append({window.window, window.title, window.area.size()});
        }
        return choices;
    }

    // Needs no run. A missing server, a window not shown, a monitor that is gone or a refused read
    // gives a null picture. The aspect ratio is kept: 1920x1080 in bounds of 320x240 becomes
    // 320x180.
    QImage thumbnail(const ShareTarget &target, QSize bounds) override
    {
        X11Display *shown = tryDisplay();
        if (!shown)
            return {};
        try {
            std::optional<QRect> area;
            if (target.kind == ShareTarget::Kind::Window) {
                const WindowPlace place = placeOf(*shown, target.window);
                if (place.shown)
                    area = place.area;
            } else {
                area = areaOf(target, false);
            }
            const QImage picture = area ? shown->pixels(*area) : QImage();
            shown->dispatchEvents();
            return picture.isNull() ? picture : picture.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } catch (const Error &) {
            return {};
        }
    }

private:
    X11Display &display()
    {
        // A failed connection throws before m_display is assigned, so the next call tries again.
        if (!m_display)
            m_display = std::make_unique<X11Display>(m_displayName);
        return *m_display;
    }

    X11Display *tryDisplay()
    {
        try {
            return &display();
        } catch (const Error &) {
            return nullptr;
        }
    }

    // Where the target lies now. A monitor that is gone: nothing when only looking, or the
    // whole screen when capturing, said once until the monitor is back.
    std::optional<QRect> areaOf(const ShareTarget &target, bool capturing)
    {
        X11Display &shown = display();
        switch (target.kind) {
        case ShareTarget::Kind::Desktop:
        case ShareTarget::Kind::Window: return shown.screenArea();
        case ShareTarget::Kind::PrimaryScreen: return primaryArea(shown.monitors());
        case ShareTarget::Kind::Monitor: break;
        }
        for (const X11Monitor &monitor : shown.monitors()) {
            if (monitor.name == target.monitor) {
                m_fellBack = false;
                return monitor.area;
            }
        }
        if (!capturing)
            return std::nullopt;
        // A monitor missing for three grabs is told about at the first; the flag silences the
        // other two. Finding the monitor clears the flag, so a second loss is told again.
        if (!m_fellBack && m_run.notice)
            m_run.notice(QStringLiteral("The monitor \"%1\" is not connected: the whole screen is shared instead.")
                             .arg(target.monitor));
        m_fellBack = true;
        return shown.screenArea();
    }

    // The monitor the desktop calls primary, as Qt takes it: RandR's primary, else the first.
    static QRect primaryArea(const QList<X11Monitor> &monitors)
    {
        for (const X11Monitor &monitor : monitors) {
            if (monitor.primary)
                return monitor.area;
        }
        // monitors() has at least one entry, the whole screen if need be, so there is a first.
        return monitors.constFirst().area;
    }

    // A window minimised after its second picture gives that picture again at later grabs. One
    // that has not been visible since the run began has no picture to repeat, and the grab fails.
    QImage grabWindow(X11Display &shown)
    {
        const ShareTarget &target = m_run.target;
        const WindowPlace place = placeOf(shown, target.window);
        if (!place.exists) {
            m_watch.reset();
            throw ShareEnded(windowClosed(target));
        }
        // Minimised, or moved off every monitor: the last picture of it stays.
        const QImage picture = place.shown ? shown.pixels(place.area) : QImage();
        if (!picture.isNull())
            m_last = picture;
        if (m_last.isNull())
            throw Error(QStringLiteral("The window \"%1\" is not on the screen").arg(target.title));
        return m_last;
    }

    // Passes false to areaOf, so a missing monitor gives a null rectangle here and the notice is
    // left to beginCapture and grab.
    QRect watchedArea()
    {
        if (m_run.target.kind != ShareTarget::Kind::Window)
            return areaOf(m_run.target, false).value_or(QRect());
        const WindowPlace place = placeOf(display(), m_run.target.window);
        return place.shown ? place.area : QRect();
    }

    QByteArray m_displayName;
    std::unique_ptr<X11Display> m_display;
    CaptureRun m_run;
    bool m_fellBack = false;
    QImage m_last;
    // Declared last so that it is destroyed first, while the display and the run its callback
    // reads still exist.
    std::unique_ptr<X11DamageWatch> m_watch;
};

} // namespace

std::unique_ptr<ICaptureBackend> makeX11ScreenGrabber(const QByteArray &displayName)
{
    return std::make_unique<X11ScreenGrabber>(displayName);
}

} // namespace vantelo
