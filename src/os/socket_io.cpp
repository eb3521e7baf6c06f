/*
 * Wraps single system calls on sockets and files, and the transfers return their outcome as a
 * value, so callers need not read errno. A transfer is repeated only when a signal interrupts it;
 * after a partial one the caller must go on from the count returned.
 */
#include "os/socket_io.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vantelo {

namespace {

bool isFull(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

SendResult failed(int error)
{
    return {SendResult::Status::Failed, 0, error};
}

} // namespace

SendResult sendParts(int socket, QByteArrayView first, QByteArrayView second)
{
    iovec parts[2] = {{const_cast<char *>(first.data()), size_t(first.size())},
                      {const_cast<char *>(second.data()), size_t(second.size())}};
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = second.isEmpty() ? 1 : 2;
    for (;;) {
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        // The count may end inside either part: with 200 and 1000 bytes offered, 700 means all of
        // first and 500 bytes of second.
        if (sent > 0)
            return {SendResult::Status::Sent, qint64(sent), 0};
        if (sent == 0 || isFull(errno))
            return {SendResult::Status::Full, 0, 0};
        if (errno != EINTR)
            return failed(errno);
    }
}

SendResult sendFileRange(int socket, int file, qint64 offset, qint64 length)
{
    for (;;) {
        // Set afresh for each try: sendfile() advances this copy and leaves the file's own
        // position alone.
        off_t from = off_t(offset);
        const ssize_t sent = ::sendfile(socket, file, &from, size_t(length));
        if (sent > 0)
            return {SendResult::Status::Sent, qint64(sent), 0};
        // Nothing sent from a non-empty range means offset is at or past the end of the file; an
        // empty range counts as Sent with 0 bytes.
        if (sent == 0)
            return {length > 0 ? SendResult::Status::FileEnded : SendResult::Status::Sent, 0, 0};
        if (isFull(errno))
            return {SendResult::Status::Full, 0, 0};
        if (errno == EINVAL || errno == ENOSYS)
            return {SendResult::Status::Unsupported, 0, 0};
        if (errno != EINTR)
            return failed(errno);
    }
}

ReadResult readFileAt(int file, char *into, qint64 size, qint64 offset)
{
    for (;;) {
        const ssize_t got = ::pread(file, into, size_t(size), off_t(offset));
        if (got >= 0)
            return {qint64(got), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

void setSocketCorked(int socket, bool on)
{
    const int value = on ? 1 : 0;
    ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void shutdownSending(int socket)
{
    ::shutdown(socket, SHUT_WR);
}

} // namespace vantelo
