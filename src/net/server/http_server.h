#pragma once

// The web server that serves one folder to the viewers' browsers: it listens on one IPv4
// address and port, accepts every connection, hands each to a connection object and reports
// every connection once when it opens and once when it closes.

#include "net/server/file_handler.h"
#include "net/server/http_connection.h"
#include "net/server/request_handler.h"
#include "net/server/viewer_record.h"
#include "os/listening_socket.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace vantelo {

class THttpServer final : public QObject {
    Q_OBJECT
public:
    explicit THttpServer(QObject *parent = nullptr);
    // Stops first: connections still open are reported through OnClientDisconnect, so its
    // target must outlive the server (or the handler be cleared).
    ~THttpServer() override;
    Q_DISABLE_COPY_MOVE(THttpServer)

    // Settings; a change takes effect at the next start (the folder and the limits at the
    // next accepted connection).
    QString Port = QStringLiteral("80");        // a number, or a TCP service name
    QString Addr = QStringLiteral("0.0.0.0");   // an IPv4 address
    // The usual web root and folder document; the program points both at its own before it
    // serves.
    QString DocDir = QStringLiteral("/var/www");
    QString DefaultDoc = QStringLiteral("index.html");
    // On Linux a full listen queue drops connection attempts without a word, and the
    // browser tries again only a second later: the queue is as long as the system allows.
    int ListenBacklog = LONGEST_LISTEN_QUEUE;
    int MaxClients = 0;              // 0: no limit
    int KeepAliveTimeSec = 10;
    int KeepAliveTimeXferSec = 300;
    // A request begun must have arrived whole within this: nginx waits 60 s, but in a room
    // every real client sends its few hundred bytes at once, and a slot held by one that
    // dribbles is a viewer turned away.
    int RequestTimeSec = 10;
    int MaxRequestsKeepAlive = 100;
    int MaxBlkSize = 8192;
    // How often connections are looked at for the limits above and streams get their
    // heartbeat; a change takes effect at the next start.
    int SweepIntervalMs = 5000;
    qint64 StreamBacklog = 256 * 1024;   // see ConnectionLimits
    int HeartbeatSec = 15;

    template <class C>
    void setClientClass()
    {
        static_assert(std::is_base_of_v<THttpConnection, C>, "a client class derives from THttpConnection");
        m_clientFactory = [] { return new C(); };
    }

    // Binds and listens; raises SocketError with the system's text, its number and the step
    // that failed, and stays stopped. Does nothing while listening.
    void Start();
    // Stops listening and closes every connection, each reported before this returns.
    // Does nothing while stopped.
    void Stop();
    bool isListening() const;
    quint16 boundPort() const;
    int ClientCount() const { return int(m_clients.size()); }

    // Who answers the requests: the file handler over DocDir unless another is set (one
    // that wraps the file handler, say). A connection keeps the handler it was accepted with.
    void setHandler(std::shared_ptr<IRequestHandler> handler);
    // The handler in place, for one that wraps it.
    std::shared_ptr<IRequestHandler> handler() const { return m_handler; }
    FileHandler &fileHandler() { return *m_fileHandler; }
    // What is known of the viewer of each open connection.
    std::vector<ViewerRecord> viewers() const;
    // Closes at once every connection whose viewer matches, each reported as it goes.
    void closeIf(const std::function<bool(const ViewerRecord &)> &which);

    // Each accepted connection is reported once to each: connected after it is accepted and
    // before its first request is read; disconnected when it ends for any reason (the client
    // closed it, the idle check, an error, Stop). error is 0 unless the connection failed.
    std::function<void(QObject *sender, THttpConnection *client, int error)> OnClientConnect;
    std::function<void(QObject *sender, THttpConnection *client, int error)> OnClientDisconnect;

private:
    class Listener;

    void acceptPending();
    // Closes the connection (other than keep) that has waited longest between requests or
    // for the rest of its request, so that a new connection, or a file to answer, can have
    // its place below the ceiling; false when every connection is busy answering.
    bool giveWay(const THttpConnection *keep = nullptr);
    void dropClient(THttpConnection *client, int error);
    void closeExpired();
    void retryAccepting();
    const DocumentFolder &folderForNewClient();

    Listener *m_listener = nullptr;
    QTimer m_expiryCheck;
    std::vector<THttpConnection *> m_clients;
    int m_mostClients = 0;            // since memory was last handed back
    bool m_releaseDue = false;
    DocumentFolder m_folder;          // as DocDir and DefaultDoc were when it was opened
    QString m_folderDir;
    QString m_folderDefault;
    bool m_folderCurrent = false;
    std::function<THttpConnection *()> m_clientFactory = [] { return new THttpConnection(); };
    std::shared_ptr<FileHandler> m_fileHandler = std::make_shared<FileHandler>();
    std::shared_ptr<IRequestHandler> m_handler = m_fileHandler;
};

// The port a Port text stands for: digits are a number up to 65535, anything else a TCP
// service name from the system's list. Raises SocketError otherwise.
quint16 resolvePort(const QString &text);

} // namespace vantelo
