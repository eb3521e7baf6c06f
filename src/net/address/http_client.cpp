#include "net/address/http_client.h"

#include "net/address/http_transfer.h"
#include "os/errors.h"

namespace vantelo {

THttpCli::THttpCli(QObject *parent) : QObject(parent) {}

THttpCli::~THttpCli()
{
    if (m_running)
        m_running->cancel();
}

void THttpCli::Get()
{
    if (m_running)
        throw Error(QStringLiteral("An HTTP request is already running on this client"));
    THttpTransfer transfer({RequestVer, Agent, Accept, FollowRelocation, LocationChangeMaxCount,
                            Timeout, MaxBodySize});
    m_running = &transfer;
    m_statusCode = 0;
    m_reasonPhrase.clear();
    try {
        transfer.run(URL);
    } catch (...) {
        if (!transfer.cancelled())
            m_running = nullptr;
        throw;
    }
    // A handler run during the wait may have destroyed this client; then none of its
    // members may be touched any more.
    if (transfer.cancelled())
        std::rethrow_exception(transfer.failure());
    m_running = nullptr;
    m_statusCode = transfer.statusCode();
    m_reasonPhrase = transfer.reasonPhrase();
    if (transfer.failure())
        std::rethrow_exception(transfer.failure());
    if (RcvdStream)
        RcvdStream->append(transfer.body());
}

} // namespace vantelo
