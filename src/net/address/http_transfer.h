#pragma once

// One run of THttpCli::Get(): the connection(s), the redirections, the time limit and the
// wait. It lives on the stack of Get() rather than in the client, so that the client may be
// destroyed by a handler that runs during the wait without pulling the state from under it.

#include "net/address/http_response_reader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

class QTcpSocket;

namespace vantelo {

struct THttpRequestOptions {
    QString version;
    QString agent;
    QString accept;
    bool followRelocation = true;
    int maxRelocations = 5;
    std::chrono::milliseconds timeout{30000};
    qsizetype maxBodySize = 64 * 1024;
};

class THttpTransfer final {
public:
    explicit THttpTransfer(THttpRequestOptions options);
    ~THttpTransfer();
    THttpTransfer(const THttpTransfer &) = delete;
    THttpTransfer &operator=(const THttpTransfer &) = delete;

    // Runs the request to its end while dispatching the thread's events. Never throws: the
    // outcome is failure() and the answer's fields.
    void run(const QString &url);
    // Ends a running request at once; the client that owns it is going away.
    void cancel();
    bool cancelled() const { return m_cancelled; }

    // Null when the request succeeded.
    std::exception_ptr failure() const { return m_failure; }
    int statusCode() const { return m_statusCode; }
    QString reasonPhrase() const { return m_reasonPhrase; }
    const QByteArray &body() const { return m_body; }

private:
    enum class Step { Connect, Send, Receive };

    void open(const QUrl &url);
    void onConnected();
    void onBytesWritten();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onClosed();
    void onTimeout();
    void evaluate();
    void followRelocation();
    void endAnswer();
    void fail(std::exception_ptr failure);
    void finish();
    void retireSocket();
    void trafficSeen();
    bool isCurrent(const QTcpSocket *socket) const { return !m_done && socket == m_socket.get(); }
    QByteArray requestBytes() const;

    THttpRequestOptions m_options;
    QUrl m_url;
    std::unique_ptr<QTcpSocket> m_socket;
    // Sockets left behind by redirections; they may be inside their own signal when retired,
    // so they are freed only when the whole run is over.
    std::vector<std::unique_ptr<QTcpSocket>> m_retired;
    std::unique_ptr<THttpResponseReader> m_reader;
    QTimer m_idle;
    QTimer m_heartbeat;
    Step m_step = Step::Connect;
    int m_relocations = 0;
    bool m_done = false;
    bool m_cancelled = false;
    std::exception_ptr m_failure;
    int m_statusCode = 0;
    QString m_reasonPhrase;
    QByteArray m_body;
};

} // namespace vantelo
