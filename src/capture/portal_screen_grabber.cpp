#include "capture/portal_screen_grabber.h"

#include "capture/event_wait.h"
#include "capture/pipewire_frames.h"
#include "os/errors.h"

namespace vantelo {

namespace {

class PortalScreenGrabber final : public IScreenGrabber {
public:
    PortalScreenGrabber(const QDBusConnection &bus, PortalLimits limits, std::chrono::milliseconds firstFrameLimit)
        : m_bus(bus)
        , m_limits(limits)
        , m_firstFrameLimit(firstFrameLimit)
    {
    }

    void beginCapture() override
    {
        if (m_session && !ended())
            return;
        endCapture();
        auto session = std::make_unique<ScreenCastSession>(m_bus, m_limits);
        session->open(m_restoreToken);
        auto frames = std::make_unique<PipeWireFrames>(session->takeRemote(), session->node());
        const auto over = [&] { return frames->hasFrame() || !frames->failure().isEmpty() || session->isClosed(); };
        waitWithoutInput(over, m_firstFrameLimit,
                         {{frames.get(), SIGNAL(frameArrived())}, {frames.get(), SIGNAL(failed())},
                          {session.get(), SIGNAL(closed())}});
        // The token was spent on this session; the desktop hands out a new one with it.
        m_restoreToken = session->restoreToken();
        if (session->isClosed())
            throw Error(QStringLiteral("Screen capture was refused"));
        if (!frames->hasFrame() && !frames->failure().isEmpty())
            throw Error(QStringLiteral("The screen capture stream failed (%1)").arg(frames->failure()));
        if (!frames->hasFrame())
            throw Error(QStringLiteral("The desktop sent no picture of the screen within %1 seconds")
                            .arg(double(m_firstFrameLimit.count()) / 1000.0));
        m_session = std::move(session);
        m_frames = std::move(frames);
    }

    void endCapture() override
    {
        m_frames.reset();
        m_session.reset();
    }

    QImage grab() override
    {
        if (!m_session)
            beginCapture();
        if (ended())
            throw Error(QStringLiteral("Screen capture was stopped on the desktop"));
        return m_frames->lastFrame();
    }

private:
    bool ended() const { return m_session->isClosed() || !m_frames->failure().isEmpty(); }

    QDBusConnection m_bus;
    PortalLimits m_limits;
    std::chrono::milliseconds m_firstFrameLimit;
    // Kept for the program's run, so that leaving and entering the mode again does not ask
    // the presenter again. It is not stored on disk: beside the settings it would lie in
    // the folder the web server publishes.
    QString m_restoreToken;
    std::unique_ptr<ScreenCastSession> m_session;
    std::unique_ptr<PipeWireFrames> m_frames;
};

} // namespace

std::unique_ptr<IScreenGrabber> makePortalScreenGrabber(const QDBusConnection &bus, PortalLimits limits,
                                                        std::chrono::milliseconds firstFrameLimit)
{
    return std::make_unique<PortalScreenGrabber>(bus, limits, firstFrameLimit);
}

} // namespace vantelo
