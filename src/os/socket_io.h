#pragma once

// Writing to a non-blocking TCP socket from memory or straight from a file, and the file
// reads that feed it. Nothing here waits. A peer that has gone makes a write fail with
// EPIPE; sendfile() cannot ask for that itself, so it relies on the process ignoring SIGPIPE
// (ignoreBrokenPipeSignal()).

#include <QByteArrayView>
#include <QtGlobal>

namespace vantelo {

struct SendResult {
    enum class Status {
        Sent,          // bytes (more than 0, perhaps fewer than offered) went to the system
        Full,          // the socket takes nothing now
        Unsupported,   // the file cannot go from the kernel to the socket (its file system)
        FileEnded,     // the file ends before the range: it was cut short under us
        Failed,        // error holds the system's error number
    };
    Status status = Status::Failed;
    qint64 bytes = 0;
    int error = 0;
};

// first, then second, in one call.
SendResult sendParts(int socket, QByteArrayView first, QByteArrayView second = {});
// length bytes of file from offset, without passing through the program's memory.
SendResult sendFileRange(int socket, int file, qint64 offset, qint64 length);

struct ReadResult {
    qint64 bytes = 0;   // 0 at the end of the file
    int error = 0;      // the system's error number when the read failed
};

// Up to size bytes of file from offset into `into`.
ReadResult readFileAt(int file, char *into, qint64 size, qint64 offset);

// While a socket is corked, what is written waits to go out in full packets; uncorking
// sends what is left.
void setSocketCorked(int socket, bool on);

// Ends the sending direction of a connection; the peer reads the end of the stream.
void shutdownSending(int socket);

} // namespace vantelo
