#pragma once

#include <QByteArray>
#include <QTcpServer>

namespace vantelo::test {

// An address-echo service on 127.0.0.1 that answers every request with one fixed answer.
class FakeEchoServer final : public QObject {
    Q_OBJECT
public:
    explicit FakeEchoServer(QByteArray body = "<html><body>Current IP Address: 203.0.113.7</body></html>",
                            QObject *parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QString hostAndPort() const;
    int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    int m_requests = 0;
};

// A port on 127.0.0.1 on which nothing listens (taken and given back at once).
quint16 closedPort();

} // namespace vantelo::test
