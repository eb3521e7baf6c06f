#pragma once

// How a second start in a folder asks the program already running there to show its window.
// The running program listens on a local socket named after its folder, in the user's
// runtime folder; the second start sends what the desktop gave it to let a window take the
// focus, and ends.

#include "toolkit/window_activation.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace vantelo {

// The socket of the program serving folder: one per user and folder.
QString showRequestSocketPath(const QString &folder);

// Listens for show requests for folder while it lives; each request's tokens go to onRequest.
// Asking is open to the user alone. A request that is not whole within patience, or is
// longer than a request can be, is dropped.
class ShowRequestListener final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const LaunchTokens &tokens)>;
    ShowRequestListener(const QString &folder, Handler onRequest,
                        std::chrono::milliseconds patience = std::chrono::seconds(5), QObject *parent = nullptr);
    ~ShowRequestListener() override;
    Q_DISABLE_COPY_MOVE(ShowRequestListener)

    bool isListening() const;

private:
    void accept();
    void drop(QLocalSocket *socket);
    void finish(QLocalSocket *socket);

    Handler m_onRequest;
    std::chrono::milliseconds m_patience;
    QLocalServer *m_server = nullptr;
};

// Sends a show request with tokens to the program serving folder; returns whether one took
// it. Needs an application object, and waits at most timeout.
bool askRunningProgramToShow(const QString &folder, const LaunchTokens &tokens,
                             std::chrono::milliseconds timeout = std::chrono::seconds(2));

// The bytes of a request, and the tokens read back from them (empty ones where a line is
// missing or not acceptable).
QByteArray showRequestBytes(const LaunchTokens &tokens);
LaunchTokens parseShowRequest(const QByteArray &bytes);

} // namespace vantelo
