#pragma once

// One accepted connection: it reads requests and answers them in order, one request to one
// answer: the parser, then answerRequest(), then the sender. It owns its socket and tells
// the server once, through closed(), when it has ended for any reason.

#include "net/server/document_folder.h"
#include "net/server/http_answer.h"
#include "net/server/http_request.h"
#include "net/server/http_sender.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <climits>

class QTcpSocket;

namespace vantelo {

// The server's limits as a connection takes them when it is accepted.
struct ConnectionLimits {
    int keepAliveTimeSec = 10;        // waiting for the next request
    int keepAliveTimeXferSec = 300;   // in the middle of a request or a transfer
    int maxRequests = 100;            // requests on one connection
    int maxBlkSize = 8192;            // largest block of a file read into memory at a time
    int descriptorCeiling = INT_MAX;  // files opened at or above it are left to the program
};

class THttpConnection : public QObject {
    Q_OBJECT
public:
    explicit THttpConnection(QObject *parent = nullptr);
    ~THttpConnection() override;
    Q_DISABLE_COPY_MOVE(THttpConnection)

    QHostAddress peerAddress() const;
    int requestCount() const { return m_requests; }
    // Answer bytes held by this process, not yet handed to the system.
    qint64 pendingOutput() const;

signals:
    // Emitted once, when the connection has ended; error is 0 unless it failed (a socket
    // error, or the file being sent was cut short).
    void closed(int error);

private:
    friend class THttpServer;
    enum class Phase {
        Waiting,     // for a request, or for the rest of one
        Sending,     // an answer is being queued
        Closing,     // the last answer drains before our side shuts
        Lingering,   // our side is shut; input is dropped until the client closes
    };

    void attach(QTcpSocket *socket, const DocumentFolder &folder, const ConnectionLimits &limits);
    bool isExpired() const;
    void closeNow(int error);

    void onReadyRead();
    void onBytesWritten();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);

    void advance();
    bool takeRequest();
    ConnectionLine lineFor(const HttpRequest &request) const;
    void startAnswer(HttpAnswer &&answer);
    bool sendAnswer();
    void beginLingering();
    static qint64 clockMs();   // monotonic

    QTcpSocket *m_socket = nullptr;
    DocumentFolder m_folder;
    ConnectionLimits m_limits;
    HttpRequestParser m_parser;
    QByteArray m_input;            // bytes read after a complete request, not yet parsed
    qsizetype m_inputPos = 0;
    Phase m_phase = Phase::Waiting;
    qint64 m_since = 0;            // when the current wait began, in monotonic ms
    bool m_requestBegun = false;
    int m_requests = 0;
    HttpSender m_sender;
    bool m_closeAfter = false;     // the answer being sent is the last
    bool m_busy = false;
    bool m_closed = false;
    int m_socketError = 0;
};

// The program's own connection class; it changes no behaviour.
class TMyHttpConnection final : public THttpConnection {
    Q_OBJECT
public:
    using THttpConnection::THttpConnection;
};

} // namespace vantelo
