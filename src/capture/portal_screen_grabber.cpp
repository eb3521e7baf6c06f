#include "capture/portal_screen_grabber.h"

#include "capture/event_wait.h"
#include "capture/pipewire_frames.h"
#include "os/errors.h"

#include <QElapsedTimer>

namespace vantelo {

namespace {

const QString STOPPED = QStringLiteral("Screen capture was stopped on the desktop");

class PortalScreenGrabber final : public ICaptureBackend {
public:
    PortalScreenGrabber(const QDBusConnection &bus, PortalLimits limits, std::chrono::milliseconds firstFrameLimit)
        : m_bus(bus)
        , m_limits(limits)
        , m_firstFrameLimit(firstFrameLimit)
    {
    }

    void beginCapture(const CaptureRun &run) override
    {
        m_run = run;
        if (m_state == State::Open && !streamLost() && !m_session->isClosed())
            return;
        open(m_limits, m_firstFrameLimit);
    }

    void endCapture() override
    {
        close();
        m_state = State::Closed;
    }

    QImage grab() override
    {
        switch (m_state) {
        case State::Closed: open(m_limits, m_firstFrameLimit); break;
        case State::StoppedOnDesktop: throw Error(STOPPED);
        case State::Resuming: return resume();
        case State::Open: break;
        }
        if (m_session->isClosed()) {
            // The desktop ended the session: the presenter stopped sharing there, and that
            // stays so until the presenter enters the mode again.
            close();
            m_state = State::StoppedOnDesktop;
            throw Error(STOPPED);
        }
        if (streamLost()) {
            m_lastPicture = m_frames->lastFrame();
            m_lost.start();
            m_state = State::Resuming;
            return resume();
        }
        return m_frames->lastFrame();
    }

    bool desktopAsks() override { return true; }
    QList<MonitorChoice> monitors() override { return {}; }
    QList<WindowChoice> windows() override { return {}; }
    QImage thumbnail(const ShareTarget &, QSize) override { return {}; }

private:
    enum class State { Closed, Open, Resuming, StoppedOnDesktop };

    bool streamLost() const { return !m_frames->failure().isEmpty(); }

    void open(PortalLimits limits, std::chrono::milliseconds firstFrameLimit)
    {
        close();
        m_state = State::Closed;
        auto session = std::make_unique<ScreenCastSession>(m_bus, limits);
        session->open(m_restoreToken);
        auto frames = std::make_unique<PipeWireFrames>(session->takeRemote(), session->node(), m_run.framesPerSecond);
        waitWithoutInput([&] { return frames->hasFrame() || !frames->failure().isEmpty() || session->isClosed(); },
                         firstFrameLimit);
        // The token was spent on this session; the desktop hands out a new one with it.
        m_restoreToken = session->restoreToken();
        if (session->isClosed())
            throw ShareRefused(QStringLiteral("Screen capture was refused"));
        if (!frames->hasFrame() && !frames->failure().isEmpty())
            throw Error(QStringLiteral("The screen capture stream failed (%1)").arg(frames->failure()));
        if (!frames->hasFrame())
            throw Error(QStringLiteral("The desktop sent no picture of the screen within %1 seconds")
                            .arg(double(firstFrameLimit.count()) / 1000.0));
        if (m_run.changed)
            QObject::connect(frames.get(), &PipeWireFrames::frameArrived, frames.get(), m_run.changed);
        m_session = std::move(session);
        m_frames = std::move(frames);
        m_state = State::Open;
    }

    void close()
    {
        m_frames.reset();
        m_session.reset();
    }

    // The stream ended while the session stayed (PipeWire restarted): the share is opened
    // again without asking, which only the run's token allows. A desktop that asks anyway and
    // is refused is not asked again in this run.
    QImage resume()
    {
        if (m_restoreToken.isEmpty()) {
            close();
            m_state = State::StoppedOnDesktop;
            throw Error(STOPPED);
        }
        try {
            open({m_limits.resumeAnswer, m_limits.resumeAnswer}, m_limits.resumeAnswer);
        } catch (const ShareRefused &) {
            m_restoreToken.clear();
            m_state = State::StoppedOnDesktop;
            throw Error(STOPPED);
        } catch (const Error &e) {
            m_state = State::Resuming;
            if (m_lost.elapsed() < m_limits.resumeGrace.count() && !m_lastPicture.isNull())
                return m_lastPicture;
            throw Error(STOPPED + QStringLiteral(" and could not be opened again: ") + e.text());
        }
        m_lastPicture = QImage();
        return m_frames->lastFrame();
    }

    QDBusConnection m_bus;
    PortalLimits m_limits;
    std::chrono::milliseconds m_firstFrameLimit;
    CaptureRun m_run;
    State m_state = State::Closed;
    // Kept for the program's run, so that leaving and entering the mode again does not ask
    // the presenter again. It is not stored on disk: beside the settings it would lie in
    // the folder the web server publishes.
    QString m_restoreToken;
    std::unique_ptr<ScreenCastSession> m_session;
    std::unique_ptr<PipeWireFrames> m_frames;
    // While resuming: the picture the stream gave last, and since when it is lost.
    QImage m_lastPicture;
    QElapsedTimer m_lost;
};

} // namespace

std::unique_ptr<ICaptureBackend> makePortalScreenGrabber(const QDBusConnection &bus, PortalLimits limits,
                                                         std::chrono::milliseconds firstFrameLimit)
{
    return std::make_unique<PortalScreenGrabber>(bus, limits, firstFrameLimit);
}

} // namespace vantelo
