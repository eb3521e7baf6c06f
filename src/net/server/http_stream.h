#pragma once

// The producing side of an answer that stays open (an event stream): a handler makes one,
// puts it into its answer and keeps it to send more later. Bytes sent before the answer's
// head has gone wait here and follow the head.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace vantelo {

class THttpConnection;

class HttpStream final {
public:
    HttpStream() = default;
    ~HttpStream();
    HttpStream(const HttpStream &) = delete;
    HttpStream &operator=(const HttpStream &) = delete;

    // Until the connection ends. A stream that was never answered is open too: what it is
    // given waits for its head.
    bool isOpen() const { return !m_ended; }
    // Sends bytes behind everything sent before. A reader so slow that the bytes it has not
    // taken pass the connection's bound is closed instead, and the stream ends.
    void send(QByteArrayView bytes);
    // Ends the stream: the connection closes once what was sent has gone.
    void close();

    // Sent by the server when nothing else has gone for a while, so that the reader and
    // every proxy on the way see the connection alive; empty: nothing.
    QByteArray heartbeat;
    // Called once when the stream has ended, for whatever reason (the reader went, the
    // server stopped, close()).
    std::function<void()> onEnded;

private:
    friend class THttpConnection;
    // The connection has sent the head: from now on bytes go to it.
    void attach(THttpConnection *connection);
    // The connection has ended.
    void detach();

    THttpConnection *m_connection = nullptr;
    QByteArray m_waiting;    // sent before the head had gone
    bool m_closeWaiting = false;
    bool m_ended = false;
};

} // namespace vantelo
