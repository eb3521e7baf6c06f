#include "net/server/http_sender.h"

#include "os/socket_io.h"

#include <QScopeGuard>
#include <QTcpSocket>

#include <algorithm>
#include <utility>
#include <vector>

namespace vantelo {

namespace {

// How often one turn may refill an emptied socket before it lets other events run.
constexpr int ROUNDS_PER_TURN = 16;
// A block size of nothing would never finish a file.
constexpr int SMALLEST_BLOCK = 512;

// One block buffer serves every connection: they all run on the one thread, and the socket
// copies what it is given.
char *blockBuffer(qint64 size)
{
    static std::vector<char> buffer;
    if (qint64(buffer.size()) < size)
        buffer.resize(size_t(size));
    return buffer.data();
}

} // namespace

void HttpSender::attach(QTcpSocket *socket, int maxBlockSize)
{
    m_socket = socket;
    m_maxBlock = std::max(maxBlockSize, SMALLEST_BLOCK);
}

void HttpSender::begin(HttpAnswer &&answer)
{
    m_head = std::move(answer.head);
    m_body = std::move(answer.body);
    m_file = std::move(answer.file);
    m_heldFile = std::move(answer.heldFile);
    m_fileOffset = answer.offset;
    m_fileLeft = m_file.isOpen() || m_heldFile ? answer.length : 0;
    m_failure = 0;
}

// Bytes the socket's own buffer may hold before no more is put into it.
qint64 HttpSender::highWater() const
{
    return std::max<qint64>(4 * m_maxBlock, 32 * 1024);
}

HttpSender::Result HttpSender::send()
{
    m_wrote = false;
    // Whatever happens below, nothing is left corked once this turn is over.
    const auto uncork = qScopeGuard([this] { setCorked(false); });
    for (int round = 0; hasMore(); ++round) {
        if (m_socket->bytesToWrite() > 0) {
            // Something waits in the socket's buffer: the rest may only go behind it.
            if (!queueBehind())
                return {Progress::Failed, m_wrote};
            if (hasMore())
                return {Progress::Blocked, m_wrote};
            break;
        }
        // Let other connections and events have their turn.
        if (round == ROUNDS_PER_TURN) {
            if (!m_head.isEmpty())
                queueHeadAndBody();
            else if (!queueBlock())
                return {Progress::Failed, m_wrote};
            continue;
        }
        if (!sendDirect())
            return {Progress::Failed, m_wrote};
    }
    m_file.reset();
    m_heldFile.reset();
    return {Progress::Done, m_wrote};
}

bool HttpSender::sendMore(QByteArrayView bytes)
{
    qint64 sent = 0;
    if (m_socket->bytesToWrite() == 0) {
        const SendResult result = sendParts(int(m_socket->socketDescriptor()), bytes);
        if (result.status == SendResult::Status::Failed)
            return fail(result.error);
        if (result.status == SendResult::Status::Sent)
            sent = result.bytes;
    }
    if (sent < bytes.size())
        m_socket->write(bytes.constData() + sent, bytes.size() - sent);
    return true;
}

bool HttpSender::backedUp()
{
    if (m_socket->bytesToWrite() < highWater())
        return false;
    m_socket->flush();
    return m_socket->bytesToWrite() >= highWater();
}

void HttpSender::drop()
{
    m_file.reset();
    m_heldFile.reset();
    m_head.clear();
    m_body.clear();
    m_fileLeft = 0;
}

// One write straight to the system, while the socket's buffer is empty; false when the
// connection cannot go on.
bool HttpSender::sendDirect()
{
    return m_head.isEmpty() ? sendFile() : sendHead();
}

// The header, with the bytes the answer holds or the whole file when it is small; what the
// system does not take waits in the socket's buffer.
bool HttpSender::sendHead()
{
    QByteArrayView second = m_body;
    qint64 blockSize = 0;
    if (m_body.isEmpty() && m_fileLeft > 0 && m_fileLeft <= m_maxBlock) {
        char *block = blockBuffer(m_fileLeft);
        const ReadResult read = readFileAt(fileFd(), block, m_fileLeft, m_fileOffset);
        if (read.bytes <= 0)
            return fail(read.error);
        blockSize = read.bytes;
        second = QByteArrayView(block, blockSize);
    }
    // A header that sendfile() follows is corked with the file: sendfile() hands the file
    // to the socket in pieces, and each would otherwise go out, and wake the client, on its
    // own.
    if (m_fileLeft > blockSize)
        setCorked(true);
    const SendResult sent = sendParts(int(m_socket->socketDescriptor()), m_head, second);
    if (sent.status == SendResult::Status::Failed)
        return fail(sent.error);
    m_wrote = true;
    const qint64 fromHead = std::min<qint64>(sent.bytes, m_head.size());
    const qint64 fromSecond = sent.bytes - fromHead;
    if (fromHead < m_head.size())
        m_socket->write(m_head.constData() + fromHead, m_head.size() - fromHead);
    if (second.size() > fromSecond)
        m_socket->write(second.data() + fromSecond, second.size() - fromSecond);
    m_head.clear();
    m_body.clear();
    m_fileOffset += blockSize;
    m_fileLeft -= blockSize;
    return true;
}

// The file from the kernel, without passing through our memory.
bool HttpSender::sendFile()
{
    const SendResult sent = sendFileRange(int(m_socket->socketDescriptor()), fileFd(), m_fileOffset, m_fileLeft);
    switch (sent.status) {
    case SendResult::Status::Sent:
        m_fileOffset += sent.bytes;
        m_fileLeft -= sent.bytes;
        m_wrote = true;
        return true;
    case SendResult::Status::Full:
    case SendResult::Status::Unsupported:
        // One block goes the buffered way; the socket's write notification brings us back.
        return queueBlock();
    case SendResult::Status::FileEnded:
        return fail(0);
    case SendResult::Status::Failed:
        break;
    }
    return fail(sent.error);
}

// Puts the header and file blocks behind what already waits in the socket's buffer, up to
// its bound; false when the connection cannot go on.
bool HttpSender::queueBehind()
{
    if (!m_head.isEmpty())
        queueHeadAndBody();
    while (m_fileLeft > 0 && m_socket->bytesToWrite() < highWater()) {
        if (!queueBlock())
            return false;
    }
    return true;
}

// Reads one block of the file into the socket's buffer; false when the file fails or was
// cut short under us.
bool HttpSender::queueBlock()
{
    const qint64 want = std::min(m_fileLeft, m_maxBlock);
    char *block = blockBuffer(want);
    const ReadResult read = readFileAt(fileFd(), block, want, m_fileOffset);
    if (read.bytes <= 0)
        return fail(read.error);
    m_socket->write(block, read.bytes);
    m_fileOffset += read.bytes;
    m_fileLeft -= read.bytes;
    return true;
}

void HttpSender::queueHeadAndBody()
{
    m_socket->write(std::exchange(m_head, {}));
    if (!m_body.isEmpty())
        m_socket->write(std::exchange(m_body, {}));
}

void HttpSender::setCorked(bool on)
{
    if (m_corked == on)
        return;
    m_corked = on;
    setSocketCorked(int(m_socket->socketDescriptor()), on);
}

bool HttpSender::fail(int error)
{
    m_failure = error;
    return false;
}

} // namespace vantelo
