#pragma once

// A stand-in for an address-echo web service on 127.0.0.1: it answers each request path with
// prepared raw bytes, at a chosen pace, and records what the client sent. It is served by
// signals on the test's own thread, which works because the client's wait dispatches them.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <chrono>

class QTcpSocket;

namespace vantelo::test {

class TFakeEchoServer final : public QObject {
    Q_OBJECT
public:
    enum class Timing {
        Immediate, // the whole answer, then the connection is closed
        KeepOpen,  // the whole answer, and the connection stays open
        Trickle,   // the answer in pieces with a pause between them, then closed
        Silent,    // nothing at all; the connection stays open
    };
    struct Route {
        QByteArray path; // as it stands in the request line, query included
        QByteArray answer; // raw bytes; "{port}" becomes the server's port
        Timing timing = Timing::Immediate;
    };

    explicit TFakeEchoServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1, on a free port unless one is named.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;

    void setRoutes(const QList<Route> &routes);
    // A path without a route is answered 404.
    void addRoute(const Route &route);
    void setTrickle(std::chrono::milliseconds pause, int pieces);

    // The request heads received so far (up to and including the empty line), in order.
    const QList<QByteArray> &requests() const { return m_requests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &head);
    void trickle(QTcpSocket *socket, const QByteArray &bytes);

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QByteArray> m_requests;
    std::chrono::milliseconds m_tricklePause{200};
    int m_tricklePieces = 5;
};

} // namespace vantelo::test
