#include "net/server/http_connection.h"

#include "platform/socket_io.h"

#include <QScopeGuard>
#include <QTcpSocket>

#include <algorithm>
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
            const ReadResult read = readFileAt(m_file.fd(), block, m_fileLeft, m_fileOffset);
            if (read.bytes <= 0) {
                closeNow(read.error);
                return false;
            }
            blockSize = read.bytes;
        }
        // A header that sendfile() follows is corked with the file: sendfile() hands the
        // file to the socket in pieces, and each would otherwise go out, and wake the
        // client, on its own.
        if (m_fileLeft > blockSize)
            setCorked(true);
        const SendResult result = sendParts(fd, m_head, QByteArrayView(block, blockSize));
        if (result.status == SendResult::Status::Failed) {
            closeNow(result.error);
            return false;
        }
        const qint64 sent = result.bytes;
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
    const SendResult result = sendFileRange(fd, m_file.fd(), m_fileOffset, m_fileLeft);
    switch (result.status) {
    case SendResult::Status::Sent:
        m_fileOffset += result.bytes;
        m_fileLeft -= result.bytes;
        m_since = clockMs();
        return true;
    case SendResult::Status::Full:
    case SendResult::Status::Unsupported:
        // One block goes the buffered way.
        return queueBlock();
    case SendResult::Status::FileEnded:
        // The file is shorter than promised: it was cut under us.
        closeNow(0);
        return false;
    case SendResult::Status::Failed:
        break;
    }
    closeNow(result.error);
    return false;
}

void THttpConnection::setCorked(bool on)
{
    if (m_corked == on || m_closed)
        return;
    m_corked = on;
    setSocketCorked(int(m_socket->socketDescriptor()), on);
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
    const ReadResult read = readFileAt(m_file.fd(), block, want, m_fileOffset);
    if (read.bytes <= 0) {
        closeNow(read.error);
        return false;
    }
    m_socket->write(block, read.bytes);
    m_fileOffset += read.bytes;
    m_fileLeft -= read.bytes;
    return true;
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
    m_socket->skip(m_socket->bytesAvailable());
}

} // namespace vantelo
