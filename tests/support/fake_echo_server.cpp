/*
 * Takes each connection through one request and one prepared answer. Bytes gather per socket in
 * m_pending until the empty line ends the head; the entry is then dropped, the head recorded and
 * the route for its path looked up. The route's timing decides whether the answer goes out at
 * once, in pieces or not at all, and whether the server closes.
 */
#include "support/fake_echo_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vantelo::test {

namespace {

// Enough for any request head the client sends; more means the client is broken.
constexpr qsizetype MAX_HEAD = 64 * 1024;

QByteArray requestPath(const QByteArray &head)
{
    // For "GET /ip?x=1 HTTP/1.0" this gives "/ip?x=1"; a line without a space gives an empty path.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    return words.size() >= 2 ? words.at(1) : QByteArray();
}

} // namespace

TFakeEchoServer::TFakeEchoServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TFakeEchoServer::onNewConnection);
}

bool TFakeEchoServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

QString TFakeEchoServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TFakeEchoServer::setRoutes(const QList<Route> &routes)
{
    m_routes.clear();
    for (const Route &route : routes)
        addRoute(route);
}

void TFakeEchoServer::addRoute(const Route &route)
{
    m_routes.insert(route.path, route);
}

void TFakeEchoServer::setTrickle(std::chrono::milliseconds pause, int pieces)
{
    m_tricklePause = pause;
    // At least one piece, as trickle() divides by this number.
    m_tricklePieces = std::max(pieces, 1);
}

void TFakeEchoServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void TFakeEchoServer::onReadyRead(QTcpSocket *socket)
{
    auto found = m_pending.find(socket);
    // No entry means the request was already taken; later bytes are read and thrown away.
    if (found == m_pending.end()) {
        socket->readAll();
        return;
    }
    found->append(socket->readAll());
    const qsizetype end = found->indexOf("\r\n\r\n");
    if (end < 0) {
        // abort() emits disconnected at once, which removes the entry, so found must not be used
        // afterwards.
        if (found->size() > MAX_HEAD)
            socket->abort();
        return;
    }
    const QByteArray head = found->left(end + 4);
    m_pending.erase(found);
    m_requests.append(head);
    answer(socket, head);
}

void TFakeEchoServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    const auto route = m_routes.constFind(requestPath(head));
    if (route == m_routes.constEnd()) {
        socket->write("HTTP/1.0 404 Not Found\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    QByteArray bytes = route->answer;
    bytes.replace("{port}", QByteArray::number(port()));
    switch (route->timing) {
    case Timing::Immediate:
        socket->write(bytes);
        socket->disconnectFromHost();
        break;
    case Timing::KeepOpen:
        socket->write(bytes);
        break;
    case Timing::Trickle:
        trickle(socket, bytes);
        break;
    case Timing::Silent:
        break;
    }
}

void TFakeEchoServer::trickle(QTcpSocket *socket, const QByteArray &bytes)
{
    // Rounded up, so there may be fewer pieces than asked: 11 bytes in 5 pieces gives (11 + 4) / 5
    // = 3, sent as 3, 3, 3 and 2.
    const qsizetype pieceSize = std::max<qsizetype>(1, (bytes.size() + m_tricklePieces - 1) / m_tricklePieces);
    auto *timer = new QTimer(socket);
    // Shared, because the lambda's own captures are const and the count must last from tick to
    // tick.
    auto sent = std::make_shared<qsizetype>(0);
    // The timer is the socket's child, so it cannot tick for a socket that is gone.
    connect(timer, &QTimer::timeout, socket, [timer, socket, bytes, pieceSize, sent] {
        socket->write(bytes.mid(*sent, pieceSize));
        *sent += pieceSize;
        if (*sent >= bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    // The first piece waits one pause too.
    timer->start(m_tricklePause);
}

} // namespace vantelo::test
