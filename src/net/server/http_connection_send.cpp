#include "net/server/http_connection.h"

#include <QScopeGuard>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace vantelo {

namespace {

// How often one turn may refill an emptied socket before it lets other events run.
constexpr int ROUNDS_PER_TURN = 16;

// One block buffer serves every connection: they all run on the one thread, and the socket
// copies what it is given.
char *blockBuffer(qsizetype size)
{
    static std::vector<char> buffer;
    if (qsizetype(buffer.size()) < size)
        buffer.resize(size_t(size));
    return buffer.data();
}

} // namespace

// Bytes the socket's own buffer may hold before no more is put into it.
qint64 THttpConnection::highWater() const
{
    return std::max<qint64>(4 * qint64(m_limits.maxBlkSize), 32 * 1024);
}

void THttpConnection::startAnswer(HttpAnswer &&answer)
{
    m_requestBegun = false;
    m_head = std::move(answer.head);
    m_head.append(answer.body);
    m_file = std::move(answer.file);
    m_fileOffset = answer.offset;
    m_fileLeft = m_file.isOpen() ? answer.length : 0;
    m_closeAfter = answer.close;
    m_phase = Phase::Sending;
    m_since = clockMs();
}

// Sends the answer as far as the system takes it; true when it has wholly gone (or is
// queued) and the connection has moved on to its next phase.
//
// While the socket's own buffer is empty the answer goes straight to the system: the header
// with a small file in one write, a larger file by sendfile() from the handle opened at the
// request, without passing through our memory. When the system is full, the next block
// (at most MaxBlkSize) waits in the socket's buffer, whose write notification brings us
// back; only the block-wise path is used while anything waits there, to keep the order.
bool THttpConnection::sendAnswer()
{
    // Whatever happens below, nothing is left corked once this turn is over.
    const auto uncork = qScopeGuard([this] { setCorked(false); });
    for (int round = 0; !m_head.isEmpty() || m_fileLeft > 0; ++round) {
        if (m_socket->bytesToWrite() > 0) {
            if (!queueBehind())
                return false;
            if (!m_head.isEmpty() || m_fileLeft > 0)
                return false;
            break;
        }
        // Let other connections and events have their turn.
        if (round == ROUNDS_PER_TURN) {
            if (!m_head.isEmpty())
                m_socket->write(std::exchange(m_head, {}));
            else if (!queueBlock())
                return false;
            continue;
        }
        if (!sendDirect())
            return false;
    }
    m_file.reset();
    if (m_closeAfter) {
        m_phase = Phase::Closing;
        return true;
    }
    // Pipelined requests wait while earlier answers are still piled up.
    if (m_socket->bytesToWrite() >= highWater()) {
        m_socket->flush();
        if (m_socket->bytesToWrite() >= highWater())
            return false;
    }
    m_phase = Phase::Waiting;
    m_since = clockMs();
    return true;
}

// One write straight to the system; false when the connection has ended.
bool THttpConnection::sendDirect()
{
    const int fd = int(m_socket->socketDescriptor());
    if (!m_head.isEmpty()) {
        qint64 blockSize = 0;
        char *block = nullptr;
        if (m_fileLeft > 0 && m_fileLeft <= m_limits.maxBlkSize) {
            block = blockBuffer(qsizetype(m_fileLeft));
            blockSize = ::pread(m_file.fd(), block, size_t(m_fileLeft), off_t(m_fileOffset));
            if (blockSize <= 0) {
                closeNow(blockSize < 0 ? errno : 0);
                return false;
            }
        }
        iovec parts[2] = {{m_head.data(), size_t(m_head.size())}, {block, size_t(blockSize)}};
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = blockSize > 0 ? 2 : 1;
        // A header that sendfile() follows is corked with the file: sendfile() hands the
        // file to the socket in pieces, and each would otherwise go out, and wake the
        // client, on its own.
        if (m_fileLeft > blockSize)
            setCorked(true);
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                closeNow(errno);
                return false;
            }
            sent = 0;
        }
        m_since = clockMs();
        const qint64 fromHead = std::min<qint64>(sent, m_head.size());
        const qint64 fromBlock = sent - fromHead;
        if (fromHead < m_head.size())
            m_socket->write(m_head.constData() + fromHead, m_head.size() - fromHead);
        m_head.clear();
        // What the system did not take of the block waits in the socket's buffer.
        if (blockSize > fromBlock)
            m_socket->write(block + fromBlock, blockSize - fromBlock);
        m_fileOffset += blockSize;
        m_fileLeft -= blockSize;
        return true;
    }
    off_t offset = off_t(m_fileOffset);
    const ssize_t sent = ::sendfile(fd, m_file.fd(), &offset, size_t(m_fileLeft));
    if (sent > 0) {
        m_fileOffset += sent;
        m_fileLeft -= sent;
        m_since = clockMs();
        return true;
    }
    if (sent == 0) {
        // The file is shorter than promised: it was cut under us.
        closeNow(0);
        return false;
    }
    if (errno == EINTR)
        return true;
    // Full (or a file system sendfile() cannot read): one block goes the buffered way.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINVAL || errno == ENOSYS)
        return queueBlock();
    closeNow(errno);
    return false;
}

void THttpConnection::setCorked(bool on)
{
    if (m_corked == on || m_closed)
        return;
    m_corked = on;
    const int value = on ? 1 : 0;
    ::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// Puts the header and file blocks behind what already waits in the socket's buffer, up to
// its bound; false when the connection has ended.
bool THttpConnection::queueBehind()
{
    if (!m_head.isEmpty())
        m_socket->write(std::exchange(m_head, {}));
    while (m_fileLeft > 0 && m_socket->bytesToWrite() < highWater()) {
        if (!queueBlock())
            return false;
    }
    return true;
}

// Reads one block of the file into the socket's buffer; false when the file fails (it was
// cut short under us), which ends the connection.
bool THttpConnection::queueBlock()
{
    const qint64 want = std::min<qint64>(m_fileLeft, m_limits.maxBlkSize);
    char *block = blockBuffer(qsizetype(want));
    ssize_t got;
    do {
        got = ::pread(m_file.fd(), block, size_t(want), off_t(m_fileOffset));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        closeNow(got < 0 ? errno : 0);
        return false;
    }
    m_socket->write(block, got);
    m_fileOffset += got;
    m_fileLeft -= got;
    return true;
}

// Our side is shut only once the last answer has left, and the client's remaining input is
// read and dropped: closing with unread input would reset the connection and could destroy
// the answer before the client has read it.
void THttpConnection::beginLingering()
{
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    // No request is read any more; a client that went on sending must not leave its
    // bytes held here.
    m_input = QByteArray();
    m_inputPos = 0;
    m_phase = Phase::Lingering;
    m_since = clockMs();
    m_socket->skip(m_socket->bytesAvailable());
}

} // namespace vantelo
