#pragma once

// The sending half of a connection: one answer at a time goes out over the connection's
// socket, its header with the bytes it holds (an error page, a picture kept in memory) or
// then a range of an open file.
//
// The order of the bytes on the wire rests on one rule, kept here and nowhere else: bytes go
// straight to the system (the header with a small file in one write, a larger file by
// sendfile() from the handle opened at the request, bytes held in memory in the header's
// write) only while the socket's own buffer is
// empty. Once anything waits there, everything after it is queued behind it, a block at a
// time, up to a bound; the socket's write notification brings the connection back to send
// the rest.

#include "net/server/http_answer.h"
#include "os/file_handle.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QTcpSocket;

namespace vantelo {

class HttpSender final {
public:
    enum class Progress {
        Done,      // the whole answer has gone to the system or waits in the socket's buffer
        Blocked,   // the socket takes no more now; the rest follows when it drains
        Failed,    // the connection cannot go on; failure() tells why
    };
    struct Result {
        Progress progress = Progress::Done;
        bool wrote = false;   // bytes went straight to the system: the client is reading
    };

    HttpSender() = default;
    Q_DISABLE_COPY_MOVE(HttpSender)

    // The socket to send on, and the largest block of a file read into memory at a time.
    void attach(QTcpSocket *socket, int maxBlockSize);
    // Takes the next answer; the one before must be Done.
    void begin(HttpAnswer &&answer);
    // Sends as much of the answer as the system takes now.
    Result send();
    // After Failed: the system's error number, or 0 when the file was cut short under us.
    int failure() const { return m_failure; }
    // More bytes of an answer whose head has gone (a stream), by the same rule: straight to
    // the system while nothing waits, behind what waits otherwise. False when the connection
    // cannot go on; failure() tells why.
    bool sendMore(QByteArrayView bytes);
    // So much of the answers sent waits in the socket's buffer, even after handing what the
    // system takes, that nothing more should be queued behind it yet.
    bool backedUp();
    // The connection ends: the file is closed.
    void drop();

private:
    int fileFd() const { return m_heldFile ? m_heldFile->fd() : m_file.fd(); }
    bool hasMore() const { return !m_head.isEmpty() || !m_body.isEmpty() || m_fileLeft > 0; }
    void queueHeadAndBody();
    bool sendDirect();
    bool sendHead();
    bool sendFile();
    bool queueBehind();
    bool queueBlock();
    void setCorked(bool on);
    qint64 highWater() const;
    bool fail(int error);

    QTcpSocket *m_socket = nullptr;
    qint64 m_maxBlock = 8192;
    QByteArray m_head;             // header of the answer not yet sent
    QByteArray m_body;             // bytes of the answer held in memory, sent with the header
    FileHandle m_file;             // the file being sent, opened at its request
    std::shared_ptr<const FileHandle> m_heldFile;   // or one the program keeps open
    qint64 m_fileOffset = 0;
    qint64 m_fileLeft = 0;
    bool m_corked = false;         // the header waits for the file to leave with it
    bool m_wrote = false;
    int m_failure = 0;
};

} // namespace vantelo
