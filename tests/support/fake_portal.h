#pragma once

// A stand-in for xdg-desktop-portal's ScreenCast interface on a private bus, whose every
// answer a test sets, and which records what the program asked of it.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace vantelo::test {

class FakePortal final : public QDBusVirtualObject {
    Q_OBJECT
public:
    enum class Streams { OneMonitor, None, Malformed };

    // Takes the portal's well-known name on the bus of `connection`.
    explicit FakePortal(const QDBusConnection &connection);
    ~FakePortal() override;

    // What the portal answers.
    uint version = 4;
    uint cursorModes = 1 | 2;                 // hidden | embedded
    uint sourceTypes = 1;                     // monitor; window is 2
    QMap<QString, uint> responseCodes;        // by method; 0 when not named
    QSet<QString> unanswered;                 // methods whose Response never comes
    QString closeSessionAt;                   // method at which the desktop ends the session instead
    Streams streams = Streams::OneMonitor;
    QString restoreTokenToGive = QStringLiteral("token-1");
    bool hangUpRemote = false;                // the PipeWire remote's far end closed at once

    // What it was asked.
    QStringList methodsCalled;
    QList<QVariantMap> selectSourcesOptions;
    QStringList sessionsCreated;
    QStringList sessionsClosed;
    QStringList requestsClosed;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    bool handleScreenCast(const QDBusMessage &message);
    void answer(const QDBusMessage &message, const QString &method, const QVariantMap &results);
    QVariantMap startResults() const;
    QVariant remoteDescriptor();

    QDBusConnection m_connection;
    std::vector<int> m_farEnds;
};

} // namespace vantelo::test
