#include "net/server/http_connection.h"

#include "net/server/http_stream.h"
#include "os/guard.h"
#include "os/open_file_limit.h"
#include "os/socket_io.h"

#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <utility>

namespace vantelo {

namespace {

// Qt keeps at most this much unread input per connection; beyond it TCP holds the client back.
constexpr qint64 READ_BUFFER_SIZE = 64 * 1024;

} // namespace

THttpConnection::THttpConnection(QObject *parent) : QObject(parent) {}

THttpConnection::~THttpConnection() = default;

QHostAddress THttpConnection::peerAddress() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

qint64 THttpConnection::pendingOutput() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void THttpConnection::attach(QTcpSocket *socket, const DocumentFolder &folder,
                             std::shared_ptr<IRequestHandler> handler, const ConnectionLimits &limits,
                             std::function<bool(const THttpConnection *)> giveWay)
{
    m_giveWay = std::move(giveWay);
    m_socket = socket;
    socket->setParent(this);
    m_folder = folder;
    m_handler = std::move(handler);
    m_limits = limits;
    m_viewer.peer = socket->peerAddress();
    m_sender.attach(socket, limits.maxBlkSize);
    m_since = clockMs();
    m_waitingSince = m_since;
    socket->setReadBufferSize(READ_BUFFER_SIZE);
    // Answers go out whole in one write; holding back their tail for an acknowledgement only
    // adds the client's delayed-ACK time to every file.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &THttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &THttpConnection::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, &THttpConnection::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &THttpConnection::onError);
    // Input or a close that came before we listened would otherwise wait for an event that
    // has already passed.
    if (socket->bytesAvailable() > 0 || socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &THttpConnection::onReadyRead, Qt::QueuedConnection);
}

// Moves the connection on as far as it can go now: a request read, answered and sent, then
// the next. Writing to the socket may emit bytesWritten on this same stack; those calls
// return at once and this loop looks at the socket again itself.
void THttpConnection::advance()
{
    if (m_busy || m_closed)
        return;
    QScopedValueRollback busy(m_busy, true);
    for (;;) {
        if (m_closed)
            return;
        switch (m_phase) {
        case Phase::Waiting:
            if (!takeRequest()) {
                m_socket->flush();
                return;
            }
            break;
        case Phase::Delayed:
            return;
        case Phase::Sending:
            if (!sendAnswer())
                return;
            break;
        case Phase::Streaming:
            // Nothing more is read on a stream's connection: what the client sends is dropped.
            m_socket->skip(m_socket->bytesAvailable());
            return;
        case Phase::Closing:
            m_socket->flush();
            if (m_socket->bytesToWrite() > 0)
                return;
            beginLingering();
            return;
        case Phase::Lingering:
            m_socket->skip(m_socket->bytesAvailable());
            return;
        }
    }
}

// Parses what has arrived; true when a request (or a refusal) has started an answer.
// Input is taken from the socket whole, with the block Qt read it into: a connection that
// waits keeps no block of its own (a page of memory each, for thousands of live viewers).
// Only what follows a complete request (the next ones of a pipelining client) is kept.
bool THttpConnection::takeRequest()
{
    for (;;) {
        if (m_inputPos >= m_input.size()) {
            m_inputPos = 0;
            m_input = QByteArray();
            // Asked for exactly what the socket holds, Qt hands over its block itself.
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                return false;
            m_input = m_socket->read(available);
            if (m_input.isEmpty())
                return false;
        }
        const auto result = m_parser.feed(m_input.constData() + m_inputPos, m_input.size() - m_inputPos);
        if (m_parser.takeContinueDue() && result.status == HttpRequestParser::Status::Incomplete) {
            static const QByteArray goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!m_sender.sendMore(goOn)) {
                closeNow(m_sender.failure());
                return false;
            }
        }
        m_inputPos += result.consumed;
        if (m_inputPos >= m_input.size()) {
            m_input = QByteArray();
            m_inputPos = 0;
        }
        if (m_parser.inRequest() && !m_requestBegun) {
            m_requestBegun = true;
            m_since = clockMs();
        }
        switch (result.status) {
        case HttpRequestParser::Status::Incomplete:
            continue;
        case HttpRequestParser::Status::Complete: {
            ++m_requests;
            HttpAnswer answer = answerFor(m_parser.request());
            m_parser.next();
            startAnswer(std::move(answer));
            return true;
        }
        case HttpRequestParser::Status::BadRequest:
        case HttpRequestParser::Status::UnknownMethod:
        case HttpRequestParser::Status::HeaderTooLarge:
        case HttpRequestParser::Status::VersionNotSupported:
            startAnswer(answerRefusal(result.status));
            return true;
        }
    }
}

HttpAnswer THttpConnection::answerFor(const HttpRequest &request)
{
    RequestContext context {m_folder, lineFor(request), m_viewer, qintptr(this), m_socket->localPort()};
    HttpAnswer answer;
    // A handler that fails answers nothing it could stand by; the client may ask again.
    if (!guarded([&] { answer = m_handler->answer(request, context); }))
        return answerUnavailable(request);
    // A file that could only be opened into the program's reserve of descriptors must not
    // hold it for the length of a transfer: it takes the place of the connection that has
    // waited longest instead, or is refused when every connection is busy answering.
    if (answer.file.fd() >= m_limits.descriptorCeiling) {
        if (m_giveWay && m_giveWay(this)) {
            FileHandle low {duplicateDescriptor(answer.file.fd())};
            if (low.isOpen() && low.fd() < m_limits.descriptorCeiling)
                answer.file = std::move(low);
        }
        if (answer.file.fd() >= m_limits.descriptorCeiling)
            return answerUnavailable(request);
    }
    return answer;
}

ConnectionLine THttpConnection::lineFor(const HttpRequest &request) const
{
    if (!request.keepAlive || m_requests >= m_limits.maxRequests)
        return ConnectionLine::Close;
    return request.http10 ? ConnectionLine::KeepAlive : ConnectionLine::None;
}

void THttpConnection::startAnswer(HttpAnswer &&answer)
{
    m_requestBegun = false;
    m_closeAfter = answer.close;
    m_stream = std::move(answer.stream);
    const int delayMs = answer.delayMs;
    m_sender.begin(std::move(answer));
    m_phase = Phase::Sending;
    m_since = clockMs();
    if (delayMs > 0) {
        m_phase = Phase::Delayed;
        // A timer of the connection's own: the one thread goes on serving everybody else,
        // and a connection that ends meanwhile takes its timer with it.
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this] { guarded([this] { endDelay(); }); });
    }
}

void THttpConnection::endDelay()
{
    if (m_closed || m_phase != Phase::Delayed)
        return;
    m_phase = Phase::Sending;
    m_since = clockMs();
    advance();
}

// Sends the answer as far as the system takes it; true when it has wholly gone (or is
// queued) and the connection has moved on to its next phase.
bool THttpConnection::sendAnswer()
{
    const HttpSender::Result sent = m_sender.send();
    if (sent.wrote)
        m_since = clockMs();
    switch (sent.progress) {
    case HttpSender::Progress::Failed:
        closeNow(m_sender.failure());
        return false;
    case HttpSender::Progress::Blocked:
        return false;
    case HttpSender::Progress::Done:
        break;
    }
    if (m_stream) {
        beginStreaming();
        return true;
    }
    if (m_closeAfter) {
        m_phase = Phase::Closing;
        return true;
    }
    // Pipelined requests wait while earlier answers are still piled up.
    if (m_sender.backedUp())
        return false;
    m_phase = Phase::Waiting;
    m_since = clockMs();
    m_waitingSince = m_since;
    return true;
}

void THttpConnection::beginStreaming()
{
    m_phase = Phase::Streaming;
    m_since = clockMs();
    m_streamSentMs = m_since;
    m_viewer.streaming = true;
    // Whatever the stream was given before its head went follows now; that may already end
    // the connection (a stream closed at once).
    m_stream->attach(this);
}

void THttpConnection::streamBytes(QByteArrayView bytes)
{
    if (m_closed || m_phase != Phase::Streaming)
        return;
    m_streamSentMs = clockMs();
    if (!m_sender.sendMore(bytes)) {
        closeNow(m_sender.failure());
        return;
    }
    // A reader that does not keep up would have the program hold everything sent to it.
    if (m_socket->bytesToWrite() > m_limits.streamBacklog)
        closeNow(0);
}

void THttpConnection::endStream()
{
    if (m_closed || !m_stream)
        return;
    const auto stream = std::move(m_stream);
    stream->detach();
    m_viewer.streaming = false;
    if (m_phase != Phase::Streaming)
        return;
    m_phase = Phase::Closing;
    // Called by the stream's producer, perhaps inside another connection's turn: this one
    // moves on from its own.
    QMetaObject::invokeMethod(this, [this] { guarded([this] { advance(); }); }, Qt::QueuedConnection);
}

void THttpConnection::keepStreamAlive()
{
    if (m_phase != Phase::Streaming || m_stream->heartbeat.isEmpty())
        return;
    if (clockMs() - m_streamSentMs >= qint64(m_limits.heartbeatSec) * 1000)
        streamBytes(m_stream->heartbeat);
}

// Our side is shut only once the last answer has left, and the client's remaining input is
// read and dropped: closing with unread input would reset the connection and could destroy
// the answer before the client has read it.
void THttpConnection::beginLingering()
{
    shutdownSending(int(m_socket->socketDescriptor()));
    // No request is read any more; a client that went on sending must not leave its
    // bytes held here.
    m_input = QByteArray();
    m_inputPos = 0;
    m_phase = Phase::Lingering;
    m_since = clockMs();
    // Its answers are all given: the first to make room when the server is full.
    m_waitingSince = 0;
    m_socket->skip(m_socket->bytesAvailable());
}

void THttpConnection::onReadyRead()
{
    guarded([this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0) {
            closeNow(m_socketError);
            return;
        }
        advance();
    });
}

void THttpConnection::onBytesWritten()
{
    guarded([this] {
        m_since = clockMs();
        advance();
    });
}

void THttpConnection::onDisconnected()
{
    guarded([this] { closeNow(m_socketError); });
}

void THttpConnection::onError(QAbstractSocket::SocketError error)
{
    guarded([this, error] {
        // A client that closes is the normal end of a connection, not an error.
        if (error != QAbstractSocket::RemoteHostClosedError)
            m_socketError = int(error);
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            closeNow(m_socketError);
    });
}

bool THttpConnection::isExpired() const
{
    if (m_closed)
        return false;
    const qint64 waited = clockMs() - m_since;
    // An answer whose last bytes still wait in the socket's buffer is a transfer too: a
    // reader that pauses there gets the transfer's limit, not the idle one.
    // A stream is quiet by nature and is not idle; only a reader that stopped taking its
    // bytes is held to the transfer's limit.
    if (m_phase == Phase::Streaming && (!m_socket || m_socket->bytesToWrite() == 0))
        return false;
    // A request is small and comes at once from any real client; one that dribbles in holds
    // a place that viewers need, so it gets a short limit, counted from its first byte.
    if (m_phase == Phase::Waiting && m_requestBegun)
        return waited > qint64(m_limits.requestTimeSec) * 1000;
    const bool transfer = m_phase == Phase::Delayed || m_phase == Phase::Sending || m_phase == Phase::Closing
        || m_phase == Phase::Streaming
        || (m_phase == Phase::Waiting && m_socket && m_socket->bytesToWrite() > 0);
    const qint64 limit = transfer ? m_limits.keepAliveTimeXferSec : m_limits.keepAliveTimeSec;
    return waited > limit * 1000;
}

bool THttpConnection::mayGiveWay() const
{
    if (m_closed)
        return false;
    // A held-back answer is a refusal that may as well never come.
    if (m_phase == Phase::Lingering || m_phase == Phase::Delayed)
        return true;
    return m_phase == Phase::Waiting && m_socket && m_socket->bytesToWrite() == 0;
}

void THttpConnection::closeNow(int error)
{
    if (m_closed)
        return;
    m_closed = true;
    m_sender.drop();
    if (m_stream) {
        m_viewer.streaming = false;
        std::exchange(m_stream, nullptr)->detach();
    }
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
    emit closed(error);
}

qint64 THttpConnection::clockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace vantelo
