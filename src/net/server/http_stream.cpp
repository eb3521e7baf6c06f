#include "net/server/http_stream.h"

#include "net/server/http_connection.h"

#include <utility>

namespace vantelo {

HttpStream::~HttpStream()
{
    // A stream dropped by its producer while the connection still sends it ends that
    // connection: nobody would ever send its body on.
    if (m_connection)
        std::exchange(m_connection, nullptr)->endStream();
}

void HttpStream::send(QByteArrayView bytes)
{
    if (m_ended || bytes.isEmpty())
        return;
    if (!m_connection) {
        m_waiting.append(bytes);
        return;
    }
    m_connection->streamBytes(bytes);
}

void HttpStream::close()
{
    if (m_ended)
        return;
    if (!m_connection) {
        m_closeWaiting = true;
        return;
    }
    m_connection->endStream();
}

void HttpStream::attach(THttpConnection *connection)
{
    m_connection = connection;
    if (!m_waiting.isEmpty())
        connection->streamBytes(std::exchange(m_waiting, {}));
    if (m_closeWaiting && m_connection)
        m_connection->endStream();
}

void HttpStream::detach()
{
    if (m_ended)
        return;
    m_connection = nullptr;
    m_ended = true;
    m_waiting.clear();
    if (onEnded)
        onEnded();
}

} // namespace vantelo
