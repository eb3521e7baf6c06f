/*
 * Plays the desktop's screen-cast portal on a given D-Bus connection. One virtual object takes
 * calls for the portal path and the paths below it, and sorts them into property reads,
 * screen-cast methods and Close calls. Apart from OpenPipeWireRemote, the screen-cast methods are
 * answered in two steps: the reply names a request path, then a Response signal from that path
 * brings the result. Settings such as streams and responseCodes bend the answers, and the lists of
 * calls and closed paths record what the client did.
 */
#include "support/fake_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

#include <sys/socket.h>
#include <unistd.h>

namespace vantelo::test {

namespace {

const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SCREENCAST = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Travels as a D-Bus structure of a node number and a property map; the two operators must keep
// the same field order.
struct PortalStream {
    uint node = 0;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalStream &stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalStream &stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

// The caller's part of request and session paths: ":1.42" becomes "1_42".
QString senderPart(const QDBusMessage &message)
{
    QString sender = message.service().mid(1);
    sender.replace(u'.', u'_');
    return sender;
}

} // namespace

} // namespace vantelo::test

// Has to stand at global scope, hence the break in the namespace, and before the type's first use
// in a QVariant.
Q_DECLARE_METATYPE(vantelo::test::PortalStream)

namespace vantelo::test {

FakePortal::FakePortal(const QDBusConnection &connection)
    : m_connection(connection)
{
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    // Registered before the name, so a client that finds the service also finds the object.
    // SubPath brings in calls on session and request paths as well.
    m_connection.registerVirtualObject(PORTAL_PATH, this, QDBusConnection::SubPath);
    m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

FakePortal::~FakePortal()
{
    m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    m_connection.unregisterObject(PORTAL_PATH, QDBusConnection::UnregisterTree);
    for (int fd : m_farEnds)
        ::close(fd);
}

QString FakePortal::introspect(const QString &) const { return {}; }

bool FakePortal::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString &interface = message.interface();
    const QString &member = message.member();
    if (message.path() == PORTAL_PATH && interface == QLatin1String("org.freedesktop.DBus.Properties")
        && member == QLatin1String("GetAll") && message.arguments().value(0).toString() == SCREENCAST) {
        const QVariantMap properties{{QStringLiteral("version"), version},
                                     {QStringLiteral("AvailableCursorModes"), cursorModes},
                                     {QStringLiteral("AvailableSourceTypes"), sourceTypes}};
        connection.send(message.createReply(QVariant(properties)));
        return true;
    }
    if (message.path() == PORTAL_PATH && interface == SCREENCAST)
        return handleScreenCast(message);
    if (member == QLatin1String("Close")) {
        (interface == QLatin1String("org.freedesktop.portal.Session") ? sessionsClosed : requestsClosed)
            << message.path();
        connection.send(message.createReply());
        return true;
    }
    // False lets QtDBus answer with an error itself.
    return false;
}

bool FakePortal::handleScreenCast(const QDBusMessage &message)
{
    const QString &method = message.member();
    const QVariantList arguments = message.arguments();
    // The options map comes last in the calls handled here; without arguments, value(-1) gives an
    // invalid QVariant and so an empty map.
    const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(arguments.size() - 1));
    methodsCalled << method;
    if (method == QLatin1String("CreateSession")) {
        const QString session = PORTAL_PATH + QStringLiteral("/session/") + senderPart(message) + u'/'
                                + options.value(QStringLiteral("session_handle_token")).toString();
        // Recorded before the answer goes out, as answer() takes the last session when it has to
        // close one.
        sessionsCreated << session;
        answer(message, method, {{QStringLiteral("session_handle"), session}});
    } else if (method == QLatin1String("SelectSources")) {
        selectSourcesOptions << options;
        answer(message, method, {});
    } else if (method == QLatin1String("Start")) {
        answer(message, method, startResults());
    } else if (method == QLatin1String("OpenPipeWireRemote")) {
        // This method has no request object: the descriptor is in the reply itself.
        m_connection.send(message.createReply(remoteDescriptor()));
    } else {
        return false;
    }
    return true;
}

void FakePortal::answer(const QDBusMessage &message, const QString &method, const QVariantMap &results)
{
    // The path follows from sender and token, so a client can listen on it before it calls:
    // ":1.42" with token "t1" gives /org/freedesktop/portal/desktop/request/1_42/t1.
    const QString request = PORTAL_PATH + QStringLiteral("/request/") + senderPart(message) + u'/'
                            + qdbus_cast<QVariantMap>(message.arguments().constLast())
                                  .value(QStringLiteral("handle_token"))
                                  .toString();
    m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    // The Closed signal takes the place of the Response. A session must exist by then, since
    // constLast() needs a non-empty list.
    if (method == closeSessionAt) {
        m_connection.send(QDBusMessage::createSignal(sessionsCreated.constLast(),
                                                     QStringLiteral("org.freedesktop.portal.Session"),
                                                     QStringLiteral("Closed")));
        return;
    }
    if (unanswered.contains(method))
        return;
    QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    // A method without a set code answers 0, which is success in the portal protocol.
    response << responseCodes.value(method, 0) << results;
    m_connection.send(response);
}

QVariantMap FakePortal::startResults() const
{
    QVariantMap results;
    if (!restoreTokenToGive.isEmpty())
        results.insert(QStringLiteral("restore_token"), restoreTokenToGive);
    switch (streams) {
    case Streams::OneMonitor:
        results.insert(QStringLiteral("streams"),
                       QVariant::fromValue(QList<PortalStream>{{42, {{QStringLiteral("source_type"), uint(1)}}}}));
        break;
    case Streams::None:
        results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<PortalStream>{}));
        break;
    case Streams::Malformed:
        // The key is there but holds a string, not a list of structures.
        results.insert(QStringLiteral("streams"), QStringLiteral("not a list of streams"));
        break;
    }
    return results;
}

QVariant FakePortal::remoteDescriptor()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return {};
    // The message keeps its own copy until it is sent.
    const QDBusUnixFileDescriptor descriptor(ends[0]);
    ::close(ends[0]);
    // With the far end closed, the client's end reads end of file; otherwise the far end stays
    // open until the destructor.
    if (hangUpRemote)
        ::close(ends[1]);
    else
        m_farEnds.push_back(ends[1]);
    return QVariant::fromValue(descriptor);
}

} // namespace vantelo::test
