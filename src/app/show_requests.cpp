/*
 * Carries one short text message from a second start to the running program over a local socket.
 * Both sides derive the same socket path from the folder. The asking side writes a head line and
 * its tokens and then closes, and that close marks the end of the request; until then the listener
 * lets the bytes gather in the socket, and only afterwards parses them and calls its handler.
 */
#include "app/show_requests.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <unistd.h>

namespace vantelo {

namespace {

constexpr qsizetype MAX_REQUEST_SIZE = 4096;
constexpr QByteArrayView REQUEST_HEAD = "show\n";
constexpr QByteArrayView STARTUP_ID_FIELD = "startup-id ";
constexpr QByteArrayView ACTIVATION_TOKEN_FIELD = "activation-token ";

} // namespace

QString showRequestSocketPath(const QString &folder)
{
    // Resolves symbolic links, so that two spellings of one folder lead to the same socket. The
    // result is empty for a folder that does not exist, and the path is then hashed as given.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A path of any length becomes 16 hex digits, 64 bits of the hash; a Unix socket path has room
    // for only about a hundred bytes.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(canonical.isEmpty() ? folder : canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
    // The runtime folder is the user's own; without one (or one of another user, under su),
    // the temporary folder is shared, so the name carries the user.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtimeInfo(runtime);
    if (runtime.startsWith(u'/') && runtimeInfo.isDir() && runtimeInfo.ownerId() == ::getuid())
        return runtime + QStringLiteral("/vantelo-") + key;
    return QDir::tempPath() + QStringLiteral("/vantelo-%1-").arg(::getuid()) + key;
}

QByteArray showRequestBytes(const LaunchTokens &tokens)
{
    QByteArray bytes = REQUEST_HEAD.toByteArray();
    // A token that is not acceptable is left out and the request still goes; with neither token it
    // is just "show\n".
    if (isAcceptableLaunchToken(tokens.startupId))
        bytes += STARTUP_ID_FIELD.toByteArray() + tokens.startupId + '\n';
    if (isAcceptableLaunchToken(tokens.activationToken))
        bytes += ACTIVATION_TOKEN_FIELD.toByteArray() + tokens.activationToken + '\n';
    return bytes;
}

LaunchTokens parseShowRequest(const QByteArray &bytes)
{
    LaunchTokens tokens;
    if (!bytes.startsWith(REQUEST_HEAD))
        return tokens;
    const QList<QByteArray> lines = bytes.mid(REQUEST_HEAD.size()).split('\n');
    // Lines of an unknown kind are skipped, and of two lines with the same field the later wins.
    for (const QByteArray &line : lines) {
        if (line.startsWith(STARTUP_ID_FIELD))
            tokens.startupId = line.mid(STARTUP_ID_FIELD.size());
        else if (line.startsWith(ACTIVATION_TOKEN_FIELD))
            tokens.activationToken = line.mid(ACTIVATION_TOKEN_FIELD.size());
    }
    if (!isAcceptableLaunchToken(tokens.startupId))
        tokens.startupId.clear();
    if (!isAcceptableLaunchToken(tokens.activationToken))
        tokens.activationToken.clear();
    return tokens;
}

ShowRequestListener::ShowRequestListener(const QString &folder, Handler onRequest, std::chrono::milliseconds patience,
                                         QObject *parent)
    : QObject(parent)
    , m_onRequest(std::move(onRequest))
    , m_patience(patience)
    , m_server(new QLocalServer(this))
{
    const QString path = showRequestSocketPath(folder);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the folder, so a socket left at this place is that of a program that
    // ended without removing it.
    QLocalServer::removeServer(path);
    // When listening fails the object lives on without taking requests, and isListening() tells
    // so.
    if (m_server->listen(path))
        connect(m_server, &QLocalServer::newConnection, this, &ShowRequestListener::accept);
}

ShowRequestListener::~ShowRequestListener() = default;

bool ShowRequestListener::isListening() const { return m_server->isListening(); }

void ShowRequestListener::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The asking start writes its request and closes; one that does neither, or writes
        // more than a request can be, is dropped.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] { drop(socket); });
        deadline->start(m_patience);
        // Nothing is read before finish(), so bytesAvailable() is the size of the whole request so
        // far; exactly 4096 bytes still pass.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MAX_REQUEST_SIZE)
                drop(socket);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        // An asking start may have closed before the signals were connected; its disconnected
        // signal would then not come again.
        if (socket->state() != QLocalSocket::ConnectedState)
            finish(socket);
    }
}

void ShowRequestListener::drop(QLocalSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    // Deleting it closes the connection, once the signal being handled has returned.
    socket->deleteLater();
}

void ShowRequestListener::finish(QLocalSocket *socket)
{
    const QByteArray bytes = socket->readAll();
    // The handler runs last, with the bytes already copied and the socket's signals cut off, so
    // one that lets events run is not called again for this request.
    drop(socket);
    if (bytes.startsWith(REQUEST_HEAD) && m_onRequest)
        m_onRequest(parseShowRequest(bytes));
}

bool askRunningProgramToShow(const QString &folder, const LaunchTokens &tokens, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(showRequestSocketPath(folder), QIODevice::WriteOnly);
    const int milliseconds = int(timeout.count());
    if (!socket.waitForConnected(milliseconds))
        return false;
    socket.write(showRequestBytes(tokens));
    // write() only fills the socket's buffer, and no event loop runs here to empty it; the waiting
    // does the sending.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(milliseconds))
            return false;
    }
    // The close lets finish() run on the other side. True means that the bytes were handed over,
    // not that a window has been shown.
    socket.disconnectFromServer();
    return true;
}

} // namespace vantelo
