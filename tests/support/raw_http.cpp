/*
 * Two loopback clients for tests that need control over the raw bytes of an HTTP exchange.
 * RawHttpClient collects data in signal handlers while QTest::qWaitFor runs the event loop, and
 * parses answers off the front of its buffer. PlainClient works on a bare socket, so whatever a
 * test has not asked for stays in the kernel and can hold up the sender.
 */
#include "support/raw_http.h"

#include <QHostAddress>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

bool RawResponse::hasHeader(const QByteArray &name) const
{
    // Only the argument is lowered, because parseOne stores the names in lower case already.
    const QByteArray lower = name.toLower();
    for (const auto &header : headers) {
        if (header.first == lower)
            return true;
    }
    return false;
}

// The first of several equal names wins. A missing header and an empty one look alike here;
// hasHeader tells them apart.
QByteArray RawResponse::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &header : headers) {
        if (header.first == lower)
            return header.second;
    }
    return {};
}

// Waits until the connection is made, refused or timed out, so callers must check connected().
RawHttpClient::RawHttpClient(quint16 port, int timeoutMs, const QHostAddress &from)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] {
        // The remaining bytes are taken before m_closed is set, so whoever sees the flag also has
        // the full data.
        if (m_socket.isReadable())
            m_received += m_socket.readAll();
        m_closed = true;
    });
    // Binding before connecting sets the source address that the server sees.
    if (!from.isNull())
        m_socket.bind(from);
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    (void)QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_closed
                                 || m_socket.state() == QAbstractSocket::UnconnectedState; },
                    timeoutMs);
}

bool RawHttpClient::connected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void RawHttpClient::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

bool RawHttpClient::isClosed() const
{
    return m_closed || m_socket.state() == QAbstractSocket::UnconnectedState;
}

bool RawHttpClient::waitClosed(int timeoutMs)
{
    return QTest::qWaitFor([this] { return isClosed(); }, timeoutMs);
}

// Empties the buffer, so a later readResponse() does not see these bytes.
QByteArray RawHttpClient::takeReceived()
{
    return std::exchange(m_received, {});
}

std::optional<RawResponse> RawHttpClient::readResponse(bool headRequest, int timeoutMs)
{
    std::optional<RawResponse> response;
    (void)QTest::qWaitFor([&] {
        response = parseOne(headRequest, isClosed());
        return response.has_value() || isClosed();
    }, timeoutMs);
    // A last try after closing or timing out, which accepts an answer without a length as it
    // stands. One that falls short of its stated length still gives nothing.
    if (!response)
        response = parseOne(headRequest, true);
    return response;
}

// One answer from the front of what was received, taken off it; empty while incomplete.
// final: the connection has ended, so an answer without a length ends here.
std::optional<RawResponse> RawHttpClient::parseOne(bool headRequest, bool final)
{
    const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    RawResponse response;
    const QList<QByteArray> lines = m_received.left(headEnd).split('\n');
    response.statusLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = response.statusLine.split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1."))
        return std::nullopt;
    response.status = parts[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Trimming removes the carriage return left by the split; lines without a colon or a name
        // are skipped.
        if (colon > 0)
            response.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    const qsizetype bodyStart = headEnd + 4;
    qsizetype bodyLength = 0;
    // These answers end at the blank line even if they state a length, so waiting for a body would
    // only run into the timeout.
    const bool noBody = headRequest || response.status == 304 || response.status == 204 || response.status < 200;
    if (!noBody) {
        if (response.hasHeader("content-length")) {
            bodyLength = response.header("content-length").toLongLong();
            // With a length of 10 and 4 body bytes so far, nothing is taken off and the next call
            // parses from the start again.
            if (m_received.size() - bodyStart < bodyLength)
                return std::nullopt;
        } else {
            if (!final)
                return std::nullopt;
            bodyLength = m_received.size() - bodyStart;
        }
    }
    response.body = m_received.mid(bodyStart, bodyLength);
    // Leaves a following answer on the same connection at the front: a 40-byte head with its blank
    // line and a 10-byte body remove 50 bytes.
    m_received.remove(0, bodyStart + bodyLength);
    return response;
}

// Empty when connecting fails or no complete answer comes. The client, and with it the connection,
// ends on return.
std::optional<RawResponse> fetchOnce(quint16 port, const QByteArray &request, bool headRequest,
                                     const QHostAddress &from)
{
    RawHttpClient client(port, 5000, from);
    if (!client.connected())
        return std::nullopt;
    client.send(request);
    return client.readResponse(headRequest);
}

sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return where;
}

PlainClient::PlainClient(quint16 port, int receiveBuffer)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, because the receive window is negotiated during the handshake.
    if (receiveBuffer > 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in where = loopbackAddress(port);
    m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) == 0;
}

PlainClient::~PlainClient()
{
    ::close(m_fd);
}

bool PlainClient::send(const QByteArray &bytes)
{
    // Blocks while the send buffer is full. MSG_NOSIGNAL turns a closed peer into a false result
    // instead of a SIGPIPE.
    return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Ends on enough bytes, a closed connection, an error or the timeout. The result may be shorter
// than size, or longer, since whole blocks are kept: asking for 10 can return 500.
QByteArray PlainClient::receive(qint64 size, int timeoutMs)
{
    QByteArray got;
    char block[65536];
    (void)QTest::qWaitFor([&] {
        for (;;) {
            // Non-blocking for this call alone, so that qWaitFor can run the event loop between
            // attempts, which a server in the same thread needs.
            const ssize_t n = ::recv(m_fd, block, sizeof block, MSG_DONTWAIT);
            if (n < 0)
                return (errno != EAGAIN && errno != EWOULDBLOCK) || got.size() >= size;
            if (n == 0)
                return true;
            got.append(block, n);
            if (got.size() >= size)
                return true;
        }
    }, timeoutMs);
    return got;
}
