/*
 * Tells another HTTP server of published generations by a POST whose body is the number, one
 * request at a time. publish() starts a post or leaves its number in m_waiting, and postNext()
 * opens a fresh socket for each. The answer's status, a socket error, a close or the deadline
 * leads to finish(), which emits posted() and starts the waiting one.
 */
#include "net/server/live_push.h"

#include "os/errors.h"
#include "os/guard.h"

#include <QTcpSocket>

namespace vantelo {

LivePush::LivePush(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { guarded([this] { finish(0); }); });
    m_callbacks.on_headers_complete = &LivePush::onHeadersComplete;
}

LivePush::~LivePush() = default;

void LivePush::setUrl(const QString &url)
{
    // Emptied first, so that an empty or refused address leaves no earlier one in use; the refused
    // one also throws.
    m_url = QUrl();
    if (url.trimmed().isEmpty())
        return;
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QStringLiteral("http") || parsed.host().isEmpty())
        throw Error(QStringLiteral("LivePublishURL \"%1\" is not an http:// address; the live events are not "
                                   "passed on").arg(url));
    m_url = parsed;
}

void LivePush::publish(qint64 generation)
{
    if (!isOn())
        return;
    if (m_posting != 0) {
        // One place, overwritten: with 5 under way, 6 and then 7 leave 7, and 6 is not posted.
        m_waiting = generation;
        return;
    }
    m_posting = generation;
    postNext();
}

void LivePush::postNext()
{
    m_status = 0;
    m_socket = new QTcpSocket(this);
    http_parser_init(&m_parser, HTTP_RESPONSE);
    m_parser.data = this;
    const QByteArray body = QByteArray::number(m_posting);
    QByteArray path = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (m_url.hasQuery())
        path += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (m_url.port() >= 0)
        host += ':' + QByteArray::number(m_url.port());
    const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: " + host
        + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    connect(m_socket, &QTcpSocket::connected, this, [this, request] { m_socket->write(request); });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { guarded([this] { onReadyRead(); }); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { guarded([this] { finish(m_status); }); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { guarded([this] { finish(m_status); }); });
    // Started before the connection, so that one period covers the lookup, the connecting and the
    // answer.
    m_deadline.start(timeout);
    // The name is looked up without waiting, like the connection itself.
    m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
}

void LivePush::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    // The parser keeps its state between reads, so a head split over two of them is continued;
    // m_status stays 0 until the head is complete.
    http_parser_execute(&m_parser, &m_callbacks, bytes.constData(), size_t(bytes.size()));
    if (m_status != 0 || HTTP_PARSER_ERRNO(&m_parser) != HPE_OK)
        finish(m_status);
}

int LivePush::onHeadersComplete(http_parser *parser)
{
    auto *self = static_cast<LivePush *>(parser->data);
    self->m_status = int(parser->status_code);
    // The status is all this wants of the answer.
    return 1;
}

void LivePush::finish(int status)
{
    if (!m_socket)
        return;
    m_deadline.stop();
    // Taken out and disconnected before abort(), whose signals would otherwise lead back here;
    // deleted later because this may run inside a signal of that very socket.
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    const qint64 done = std::exchange(m_posting, 0);
    emit posted(done, status);
    // A waiting number not above the one just done is dropped, not posted.
    if (m_waiting > done && isOn()) {
        m_posting = std::exchange(m_waiting, 0);
        postNext();
    } else {
        m_waiting = 0;
    }
}

} // namespace vantelo
