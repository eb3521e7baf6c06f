/*
 * Runs one screen-share session with the desktop portal over D-Bus. open() keeps a fixed order: it
 * reads the portal's properties, creates the session, selects the sources, starts the stream and
 * fetches the PipeWire descriptor, and the steps after CreateSession all use its session handle.
 * Methods that answer by signal go through request(), which waits in a local event loop for
 * Response; the others need only callReply(). The Closed signal sets m_closed, which ends a wait
 * in request() early. When a step throws, the destructor releases what was opened so far.
 */
#include "capture/screencast_portal.h"

#include "capture/event_wait.h"
#include "os/errors.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace vantelo {

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SCREENCAST_INTERFACE = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");
const QString SESSION_INTERFACE = QStringLiteral("org.freedesktop.portal.Session");

// Values of the ScreenCast interface.
constexpr uint SOURCE_MONITOR = 1;
constexpr uint SOURCE_WINDOW = 2;
constexpr uint CURSOR_HIDDEN = 1;
constexpr uint CURSOR_METADATA = 4;
constexpr uint PERSIST_UNTIL_REVOKED = 2;
constexpr uint RESPONSE_CANCELLED = 1;
// Restore tokens and persist_mode came with version 4 of the interface.
constexpr uint FIRST_VERSION_WITH_RESTORE = 4;

Error noPortal() { return Error(QStringLiteral("The desktop offers no screen capture (xdg-desktop-portal is not running)")); }
ShareRefused refused() { return ShareRefused(QStringLiteral("Screen capture was refused")); }
Error startFailed() { return Error(QStringLiteral("The desktop could not start screen capture")); }
Error noAnswer() { return Error(QStringLiteral("The desktop did not answer the request for screen capture")); }

// Receives the Response signal of one portal request.
class PortalResponse final : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    uint code = 0;
    QVariantMap results;

public slots:
    // Connected by the text of its signature, so the name and parameter types here must match the
    // SLOT() strings in request(); a mismatch shows up only at run time.
    void onResponse(uint responseCode, const QVariantMap &responseResults)
    {
        answered = true;
        code = responseCode;
        results = responseResults;
    }
};

// The portal names a request's object after the caller's unique bus name and a token.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    // The unique name ":1.42" loses its colon and its dots become underscores, so with token
    // vantelo_request2 the path is /org/freedesktop/portal/desktop/request/1_42/vantelo_request2.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return PORTAL_PATH + QStringLiteral("/request/") + sender + u'/' + token;
}

QString nextToken(const char *kind)
{
    // Both kinds share one sequence: the first open() of the process uses vantelo_session1, then
    // vantelo_request2 for CreateSession.
    static unsigned counter = 0;
    return QStringLiteral("vantelo_%1%2").arg(QLatin1String(kind)).arg(++counter);
}

QDBusMessage callReply(const QDBusConnection &bus, const QDBusMessage &call, std::chrono::milliseconds limit)
{
    QDBusPendingCall pending = bus.asyncCall(call, int(limit.count()));
    // The reply is taken in the bus's own thread; the watcher's signal is what wakes this one.
    QDBusPendingCallWatcher watcher(pending);
    waitWithoutInput([&] { return pending.isFinished(); }, limit);
    // An error reply counts as finished and is returned, so callers look at the reply's type.
    if (!pending.isFinished())
        throw noAnswer();
    return pending.reply();
}

// The node of the first stream in Start's answer (type a(ua{sv})), or nothing.
std::optional<uint32_t> firstStreamNode(const QVariant &streams)
{
    // A missing streams entry is an invalid variant and ends here too; the signature check below
    // keeps the reads from running against data of another shape.
    if (!streams.canConvert<QDBusArgument>())
        return std::nullopt;
    // const matters: it selects the reading overloads; on a non-const argument beginStructure()
    // would be the writing one.
    const QDBusArgument argument = streams.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(ua{sv})"))
        return std::nullopt;
    std::optional<uint32_t> node;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint id = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> id >> properties;
        argument.endStructure();
        if (!node)
            node = id;
    }
    argument.endArray();
    return node;
}

} // namespace

ScreenCastSession::ScreenCastSession(const QDBusConnection &bus, PortalLimits limits)
    : m_bus(bus)
    , m_limits(limits)
{
}

ScreenCastSession::~ScreenCastSession()
{
    // Still set only when nobody called takeRemote().
    if (m_remote >= 0)
        ::close(m_remote);
    // Also reached after open() failed part-way, since m_session is set as soon as CreateSession
    // succeeds. The message is sent without waiting for a reply.
    if (!m_session.isEmpty() && !m_closed)
        m_bus.send(QDBusMessage::createMethodCall(PORTAL_SERVICE, m_session, SESSION_INTERFACE, QStringLiteral("Close")));
}

void ScreenCastSession::open(const QString &restoreToken)
{
    if (!m_bus.isConnected())
        throw noPortal();
    const QVariantMap properties = screenCastProperties();
    const uint version = properties.value(QStringLiteral("version")).toUInt();
    const uint cursorModes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    // The desktop's picker offers a monitor or a window where it can share either; a portal
    // that does not say offers monitors.
    uint sourceTypes = properties.value(QStringLiteral("AvailableSourceTypes")).toUInt() & (SOURCE_MONITOR | SOURCE_WINDOW);
    if (sourceTypes == 0)
        sourceTypes = SOURCE_MONITOR;

    const QString sessionToken = nextToken("session");
    const QVariantMap created = request(QStringLiteral("CreateSession"), {},
                                        {{QStringLiteral("session_handle_token"), sessionToken}}, m_limits.answer);
    // A string in today's portals, an object path in some older ones.
    const QVariant handle = created.value(QStringLiteral("session_handle"));
    m_session = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (m_session.isEmpty())
        throw startFailed();
    // From here on a session the desktop ends sets m_closed, which cuts short the waits for
    // SelectSources and Start.
    m_bus.connect(PORTAL_SERVICE, m_session, SESSION_INTERFACE, QStringLiteral("Closed"), this, SLOT(onClosed()));

    QVariantMap sources{{QStringLiteral("types"), sourceTypes}, {QStringLiteral("multiple"), false}};
    // The pointer is not part of the picture: hidden, or else sent beside the frames (which
    // we ignore). With neither, the desktop's default applies.
    if (cursorModes & CURSOR_HIDDEN)
        sources.insert(QStringLiteral("cursor_mode"), CURSOR_HIDDEN);
    else if (cursorModes & CURSOR_METADATA)
        sources.insert(QStringLiteral("cursor_mode"), CURSOR_METADATA);
    // An older portal is not sent these options, and restoreToken is then left unused.
    if (version >= FIRST_VERSION_WITH_RESTORE) {
        sources.insert(QStringLiteral("persist_mode"), PERSIST_UNTIL_REVOKED);
        if (!restoreToken.isEmpty())
            sources.insert(QStringLiteral("restore_token"), restoreToken);
    }
    const QDBusObjectPath session(m_session);
    request(QStringLiteral("SelectSources"), {QVariant::fromValue(session)}, sources, m_limits.answer);

    // The empty string is the parent window: the dialog is tied to no window of ours. Only this
    // request gets the longer choice limit.
    const QVariantMap started = request(QStringLiteral("Start"), {QVariant::fromValue(session), QString()}, {},
                                        m_limits.choice);
    const auto node = firstStreamNode(started.value(QStringLiteral("streams")));
    if (!node)
        throw startFailed();
    m_node = *node;
    m_restoreToken = started.value(QStringLiteral("restore_token")).toString();
    openRemote();
}

QVariantMap ScreenCastSession::screenCastProperties()
{
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << SCREENCAST_INTERFACE;
    const QDBusMessage reply = callReply(m_bus, call, m_limits.answer);
    // No portal on the bus, or one without a ScreenCast backend.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sv}"))
        throw noPortal();
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // An empty map passes the signature check too, so the version entry is what shows that the
    // interface is there.
    if (!properties.contains(QStringLiteral("version")))
        throw noPortal();
    return properties;
}

// Returns the results of the method's Response signal, not of its reply. The same token goes into
// the options and the object path, which is how the signal is matched to this call. Code 0
// returns, code 1 raises ShareRefused, and another code or a failed call raises an Error.
QVariantMap ScreenCastSession::request(const QString &method, QVariantList arguments, QVariantMap options,
                                       std::chrono::milliseconds limit)
{
    const QString token = nextToken("request");
    options.insert(QStringLiteral("handle_token"), token);
    // Listen before calling: the answer may come before the call's own reply.
    PortalResponse response;
    const QString path = requestPath(m_bus, token);
    m_bus.connect(PORTAL_SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), &response,
                  SLOT(onResponse(uint,QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, SCREENCAST_INTERFACE, method);
    arguments << options;
    call.setArguments(arguments);
    const auto started = std::chrono::steady_clock::now();
    const QDBusMessage reply = callReply(m_bus, call, m_limits.answer);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw startFailed();
    // The time the reply took counts against the limit: with 120000 ms and a reply after 300 ms,
    // 119700 ms remain. The reply itself is bounded by the answer limit, even for Start, and a
    // late one leaves 0, not a negative wait.
    const auto left = std::max(limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started),
                               std::chrono::milliseconds(0));
    waitWithoutInput([&] { return response.answered || m_closed; }, left);
    m_bus.disconnect(PORTAL_SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), &response,
                     SLOT(onResponse(uint,QVariantMap)));
    // answered is looked at before m_closed, so an answer that did arrive is used even when the
    // session closed as well.
    if (!response.answered) {
        // Takes down a dialog the desktop may still show.
        m_bus.send(QDBusMessage::createMethodCall(PORTAL_SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Close")));
        if (m_closed)
            throw refused();
        throw noAnswer();
    }
    if (response.code == RESPONSE_CANCELLED)
        throw refused();
    if (response.code != 0)
        throw startFailed();
    return response.results;
}

void ScreenCastSession::openRemote()
{
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, SCREENCAST_INTERFACE,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
    const QDBusMessage reply = callReply(m_bus, call, m_limits.answer);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("h"))
        throw startFailed();
    // remote closes its descriptor when it goes out of scope. The copy gets close-on-exec, so
    // programs started later do not inherit it, and the lowest number allowed is 3, which keeps it
    // off the standard streams.
    const auto remote = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!remote.isValid())
        throw startFailed();
    // Our own copy: the reply's closes with it.
    m_remote = ::fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (m_remote < 0)
        throw startFailed();
}

// Hands over ownership: the destructor no longer closes the descriptor, and a second call returns
// -1.
int ScreenCastSession::takeRemote()
{
    const int remote = m_remote;
    m_remote = -1;
    return remote;
}

void ScreenCastSession::onClosed()
{
    // Set before the signal goes out, so a receiver that asks isClosed() gets true, and the
    // destructor then sends no Close.
    m_closed = true;
    emit closed();
}

} // namespace vantelo

#include "screencast_portal.moc"
