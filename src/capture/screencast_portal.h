#pragma once

// One session of the desktop portal's ScreenCast interface (org.freedesktop.portal.ScreenCast):
// one monitor or window shared, its frames reachable through a PipeWire remote.

#include "os/errors.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <cstdint>

namespace vantelo {

struct PortalLimits {
    // For the answers that need no one at the desktop.
    std::chrono::milliseconds answer{25000};
    // For Start, where the desktop may ask the presenter which screen to share.
    std::chrono::milliseconds choice{120000};
    // Opening a share again after its stream ended, for each answer and the first frame: a
    // desktop that honours the run's token answers at once, and while its side is down
    // (PipeWire restarting) an attempt must not hold a tick, and the presenter's input, long.
    std::chrono::milliseconds resumeAnswer{2000};
    // How long the last picture stands in while the share cannot be opened again, before that
    // is an error: PipeWire and the portal's backend take a few seconds to come back.
    std::chrono::milliseconds resumeGrace{10000};
};

// The presenter said no (or the desktop ended the session while asking).
class ShareRefused final : public Error {
public:
    using Error::Error;
};

class ScreenCastSession final : public QObject {
    Q_OBJECT
public:
    explicit ScreenCastSession(const QDBusConnection &bus, PortalLimits limits = {});
    // Closes the session on the desktop, when one was created.
    ~ScreenCastSession() override;
    Q_DISABLE_COPY_MOVE(ScreenCastSession)

    // Asks for one monitor or window, as the desktop offers them, with the pointer hidden
    // where the desktop can, kept shareable until revoked, and opens its PipeWire remote.
    // restoreToken, from an earlier session, spares the presenter the question. Waits for
    // every answer in a local event loop that leaves user input queued, and gives up when a
    // stop signal asks the program to end. Error with a text for the presenter when the
    // portal is missing, the desktop fails or does not answer in time; ShareRefused when the
    // presenter refuses.
    void open(const QString &restoreToken);

    // A new descriptor of the PipeWire remote; the caller owns it.
    int takeRemote();
    uint32_t node() const { return m_node; }
    // For the next session; empty when the desktop gave none.
    const QString &restoreToken() const { return m_restoreToken; }
    bool isClosed() const { return m_closed; }

signals:
    // The desktop ended the session (the presenter stopped sharing).
    void closed();

private slots:
    void onClosed();

private:
    QVariantMap request(const QString &method, QVariantList arguments, QVariantMap options,
                        std::chrono::milliseconds limit);
    QVariantMap screenCastProperties();
    void openRemote();

    QDBusConnection m_bus;
    PortalLimits m_limits;
    QString m_session;
    uint32_t m_node = 0;
    int m_remote = -1;
    QString m_restoreToken;
    bool m_closed = false;
};

} // namespace vantelo
