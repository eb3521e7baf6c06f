#include "net/server/http_server.h"

#include "os/errors.h"
#include "os/free_memory.h"
#include "os/guard.h"
#include "os/listening_socket.h"
#include "os/open_file_limit.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vantelo {

// Accepts as QTcpServer does, except that a connection whose descriptor lies in the
// program's reserve takes the place of the connection that has waited longest between
// requests, as nginx reuses its idle connections: that one is closed, and the newcomer moves
// down into its number. When every connection is busy answering, the newcomer is closed at
// once, never reported, so the viewer count stays exact.
class THttpServer::Listener final : public QTcpServer {
public:
    explicit Listener(THttpServer *server) : QTcpServer(server), m_server(server) {}

    int ceiling = INT_MAX;   // the first descriptor number the server may not keep

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (descriptor >= ceiling) {
            FileHandle high {int(descriptor)};
            if (!m_server->giveWay())
                return;
            // The number just given up is now the lowest free one.
            FileHandle low(duplicateDescriptor(high.fd()));
            if (!low.isOpen() || low.fd() >= ceiling)
                return;
            descriptor = low.release();
        }
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        addPendingConnection(socket);
    }

private:
    THttpServer *m_server;
};

namespace {

// After the system refused an accept (out of descriptors, say), accepting resumes this late.
constexpr int ACCEPT_RETRY_MS = 200;
// Once this many connections have closed since the most there were, the memory they used is
// handed back to the system.
constexpr int RELEASE_AFTER_CLOSED = 256;

[[noreturn]] void failPort(int number, const QString &text)
{
    throw SocketError(systemErrorText(number), number, QStringLiteral("port lookup for \"%1\"").arg(text));
}

} // namespace

quint16 resolvePort(const QString &text)
{
    const PortText read = readPortText(text);
    if (read.error != 0)
        failPort(read.error, text);
    return read.port;
}

THttpServer::THttpServer(QObject *parent) : QObject(parent), m_listener(new Listener(this))
{
    connect(m_listener, &QTcpServer::newConnection, this, &THttpServer::acceptPending);
    connect(m_listener, &QTcpServer::acceptError, this, &THttpServer::retryAccepting);
    connect(&m_expiryCheck, &QTimer::timeout, this, &THttpServer::closeExpired);
}

THttpServer::~THttpServer()
{
    Stop();
}

void THttpServer::Start()
{
    if (isListening())
        return;
    const quint16 port = resolvePort(Port);
    FileHandle socket = listenOnTcp(Addr, port, ListenBacklog);
    if (!m_listener->setSocketDescriptor(socket.fd()))
        throw SocketError(m_listener->errorString(), int(m_listener->serverError()), QStringLiteral("listen"));
    socket.release();
    m_listener->ceiling = serverDescriptorCeiling();
    m_folderCurrent = false;
    m_expiryCheck.start(SweepIntervalMs);
}

void THttpServer::Stop()
{
    if (!isListening() && m_clients.empty())
        return;
    m_listener->close();
    m_expiryCheck.stop();
    const auto clients = m_clients;
    for (THttpConnection *client : clients)
        client->closeNow(0);
}

bool THttpServer::isListening() const
{
    return m_listener->isListening();
}

quint16 THttpServer::boundPort() const
{
    return isListening() ? m_listener->serverPort() : 0;
}

// Opened once and shared by the connections while DocDir and DefaultDoc stay as they are.
const DocumentFolder &THttpServer::folderForNewClient()
{
    if (!m_folderCurrent || m_folderDir != DocDir || m_folderDefault != DefaultDoc || !m_folder.folder->exists()) {
        m_folder = openDocumentFolder(DocDir, DefaultDoc);
        m_folderDir = DocDir;
        m_folderDefault = DefaultDoc;
        m_folderCurrent = true;
    }
    return m_folder;
}

void THttpServer::acceptPending()
{
    guarded([this] {
        while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
            if (MaxClients > 0 && ClientCount() >= MaxClients && !giveWay()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            THttpConnection *client = m_clientFactory();
            client->setParent(this);
            connect(client, &THttpConnection::closed, this, [this, client](int error) { dropClient(client, error); });
            client->attach(socket, folderForNewClient(), m_handler,
                           ConnectionLimits {KeepAliveTimeSec, KeepAliveTimeXferSec, RequestTimeSec, MaxRequestsKeepAlive,
                                             MaxBlkSize, m_listener->ceiling, StreamBacklog, HeartbeatSec},
                           [this](const THttpConnection *keep) { return giveWay(keep); });
            m_clients.push_back(client);
            m_mostClients = std::max(m_mostClients, ClientCount());
            if (OnClientConnect)
                guarded([&] { OnClientConnect(this, client, 0); });
        }
    });
}

bool THttpServer::giveWay(const THttpConnection *keep)
{
    THttpConnection *oldest = nullptr;
    for (THttpConnection *client : m_clients) {
        if (client != keep && client->mayGiveWay() && (!oldest || client->waitingSince() < oldest->waitingSince()))
            oldest = client;
    }
    if (!oldest)
        return false;
    oldest->closeNow(0);
    return true;
}

void THttpServer::dropClient(THttpConnection *client, int error)
{
    const auto found = std::find(m_clients.begin(), m_clients.end(), client);
    if (found == m_clients.end())
        return;
    m_clients.erase(found);
    client->deleteLater();
    if (OnClientDisconnect)
        guarded([&] { OnClientDisconnect(this, client, error); });
}

void THttpServer::closeExpired()
{
    guarded([this] {
        const auto clients = m_clients;
        for (THttpConnection *client : clients) {
            if (client->isExpired())
                client->closeNow(0);
            else
                client->keepStreamAlive();
        }
        // Closed connections are deleted later, so their memory is handed back a check later.
        if (std::exchange(m_releaseDue, false))
            releaseFreeMemory();
        if (m_mostClients - ClientCount() >= RELEASE_AFTER_CLOSED) {
            m_releaseDue = true;
            m_mostClients = ClientCount();
        }
    });
}

void THttpServer::setHandler(std::shared_ptr<IRequestHandler> handler)
{
    m_handler = handler ? std::move(handler) : m_fileHandler;
}

std::vector<ViewerRecord> THttpServer::viewers() const
{
    std::vector<ViewerRecord> records;
    records.reserve(m_clients.size());
    for (const THttpConnection *client : m_clients)
        records.push_back(client->viewer());
    return records;
}

void THttpServer::closeIf(const std::function<bool(const ViewerRecord &)> &which)
{
    const auto clients = m_clients;
    for (THttpConnection *client : clients) {
        if (which(client->viewer()))
            client->closeNow(0);
    }
}

// Qt stops accepting for good after an accept the system refused; running out of
// descriptors for a moment must not end the service.
void THttpServer::retryAccepting()
{
    QTimer::singleShot(ACCEPT_RETRY_MS, this, [this] {
        if (isListening())
            m_listener->resumeAccepting();
    });
}

} // namespace vantelo
