#pragma once

// A client for tests that sends request bytes exactly as given (so that "..", bad escapes
// and broken lines reach the server unchanged) and reads answers off the wire. It runs on
// the test's event loop, which is also the server's.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <netinet/in.h>
#include <optional>

struct RawResponse {
    int status = 0;
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headers;   // names in lower case, in order
    QByteArray body;

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;   // first value; empty when absent
};

class RawHttpClient final {
public:
    // Connects to 127.0.0.1:port; connected() tells whether that worked. from: the local
    // address to connect from (another loopback address, 127.0.0.2, to be another viewer).
    explicit RawHttpClient(quint16 port, int timeoutMs = 5000, const QHostAddress &from = {});
    Q_DISABLE_COPY_MOVE(RawHttpClient)

    bool connected() const;
    void send(const QByteArray &bytes);
    // The next answer; for a HEAD request pass headRequest, since its Content-Length has
    // no body. Empty when none arrives in time.
    std::optional<RawResponse> readResponse(bool headRequest = false, int timeoutMs = 5000);
    // The next answer if it has arrived whole, without waiting.
    std::optional<RawResponse> takeResponse(bool headRequest = false) { return parseOne(headRequest, false); }
    // Waits until the server has closed the connection.
    bool waitClosed(int timeoutMs = 5000);
    bool isClosed() const;
    QByteArray takeReceived();   // everything received and not yet read as an answer
    qsizetype receivedSize() const { return m_received.size(); }
    QTcpSocket &socket() { return m_socket; }

private:
    std::optional<RawResponse> parseOne(bool headRequest, bool final);

    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

// Sends one request on a new connection (from a local address, when one is given) and reads
// its answer.
std::optional<RawResponse> fetchOnce(quint16 port, const QByteArray &request, bool headRequest = false,
                                     const QHostAddress &from = {});

// The address of port on 127.0.0.1, for tests that use sockets of their own.
sockaddr_in loopbackAddress(quint16 port);

// A blocking socket connected to 127.0.0.1:port that the test reads only when it chooses
// to, or never: a reader that stalls. receiveBuffer, when given, bounds what the system
// takes for it before the sender has to wait.
class PlainClient final {
public:
    explicit PlainClient(quint16 port, int receiveBuffer = 0);
    ~PlainClient();
    Q_DISABLE_COPY_MOVE(PlainClient)

    bool connected() const { return m_connected; }
    bool send(const QByteArray &bytes);
    // Reads while the event loop (and so the server) runs, until size bytes, the end of the
    // stream or an error.
    QByteArray receive(qint64 size, int timeoutMs = 20000);

private:
    int m_fd = -1;
    bool m_connected = false;
};
