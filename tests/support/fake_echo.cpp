/*
 * Answers HTTP requests from signal handlers, so the thread that owns the server must run an event
 * loop. Each accepted socket carries its own state as dynamic properties: the bytes gathered so
 * far and whether the answer has gone out.
 */
#include "support/fake_echo.h"

#include <QTcpSocket>

namespace vantelo::test {

FakeEchoServer::FakeEchoServer(QByteArray body, QObject *parent) : QObject(parent), m_body(std::move(body))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
                socket->setProperty("received", received);
                // A head may arrive in several reads, so nothing is sent before its empty line;
                // bytes after the answer do not count as another request.
                if (!received.contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                ++m_requests;
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString FakeEchoServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() gives 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace vantelo::test
