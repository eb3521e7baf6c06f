#pragma once

// One accepted connection: it reads requests and answers them in order, one request to one
// answer: the parser, then the server's request handler, then the sender. An answer that is
// a stream keeps the connection after its head until the stream ends. The connection owns
// its socket and tells the server once, through closed(), when it has ended for any reason.

#include "net/server/document_folder.h"
#include "net/server/http_answer.h"
#include "net/server/http_request.h"
#include "net/server/http_sender.h"
#include "net/server/request_handler.h"
#include "net/server/viewer_record.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <climits>
#include <functional>
#include <memory>

class QTcpSocket;

namespace vantelo {

// The server's limits as a connection takes them when it is accepted.
struct ConnectionLimits {
    int keepAliveTimeSec = 10;        // waiting for the next request
    int keepAliveTimeXferSec = 300;   // in the middle of a transfer
    int requestTimeSec = 10;          // a request begun must have arrived whole within this
    int maxRequests = 100;            // requests on one connection
    int maxBlkSize = 8192;            // largest block of a file read into memory at a time
    int descriptorCeiling = INT_MAX;  // files opened at or above it are left to the program
    // A stream's bytes that its reader has not taken may grow to this much; past it the
    // reader is too slow to follow and is closed.
    qint64 streamBacklog = 256 * 1024;
    int heartbeatSec = 15;            // a quiet stream sends its heartbeat this often
};

class THttpConnection : public QObject {
    Q_OBJECT
public:
    explicit THttpConnection(QObject *parent = nullptr);
    ~THttpConnection() override;
    Q_DISABLE_COPY_MOVE(THttpConnection)

    QHostAddress peerAddress() const;
    int requestCount() const { return m_requests; }
    const ViewerRecord &viewer() const { return m_viewer; }
    // Answer bytes held by this process, not yet handed to the system.
    qint64 pendingOutput() const;

signals:
    // Emitted once, when the connection has ended; error is 0 unless it failed (a socket
    // error, or the file being sent was cut short).
    void closed(int error);

private:
    friend class THttpServer;
    friend class HttpStream;
    enum class Phase {
        Waiting,     // for a request, or for the rest of one
        Delayed,     // an answer waits for its time to be sent
        Sending,     // an answer is being queued
        Streaming,   // the answer's head has gone; its stream sends the rest as it comes
        Closing,     // the last answer drains before our side shuts
        Lingering,   // our side is shut; input is dropped until the client closes
    };

    // giveWay asks the server to close its longest-waiting connection other than this one,
    // when a file to answer could only be opened into the reserve.
    void attach(QTcpSocket *socket, const DocumentFolder &folder, std::shared_ptr<IRequestHandler> handler,
                const ConnectionLimits &limits, std::function<bool(const THttpConnection *)> giveWay);
    bool isExpired() const;
    // Between answers, or still receiving its request: a connection that may give its
    // place to a new one when the server has no room.
    bool mayGiveWay() const;
    // Since when it has waited for a request: since it was accepted or its last answer
    // went, however much of a request has come since; in monotonic ms.
    qint64 waitingSince() const { return m_waitingSince; }
    void closeNow(int error);
    // Sends the heartbeat of a stream that has been quiet for the heartbeat interval.
    void keepStreamAlive();

    // What the stream asks.
    void streamBytes(QByteArrayView bytes);
    void endStream();

    void onReadyRead();
    void onBytesWritten();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);

    void advance();
    bool takeRequest();
    ConnectionLine lineFor(const HttpRequest &request) const;
    HttpAnswer answerFor(const HttpRequest &request);
    void startAnswer(HttpAnswer &&answer);
    void endDelay();
    void beginStreaming();
    bool sendAnswer();
    void beginLingering();
    static qint64 clockMs();   // monotonic

    QTcpSocket *m_socket = nullptr;
    DocumentFolder m_folder;
    std::shared_ptr<IRequestHandler> m_handler;
    std::function<bool(const THttpConnection *)> m_giveWay;
    ViewerRecord m_viewer;
    std::shared_ptr<HttpStream> m_stream;   // of the answer being sent, or streaming
    qint64 m_streamSentMs = 0;              // when the stream last sent something
    ConnectionLimits m_limits;
    HttpRequestParser m_parser;
    QByteArray m_input;            // bytes read after a complete request, not yet parsed
    qsizetype m_inputPos = 0;
    Phase m_phase = Phase::Waiting;
    qint64 m_since = 0;            // when the current wait began, in monotonic ms
    qint64 m_waitingSince = 0;     // see waitingSince()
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
