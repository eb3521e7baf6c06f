/*
 * Takes client sockets while descriptors are still plentiful, so that they can be connected,
 * written to and probed after the soft limit has dropped. The highest open descriptor gives a base
 * for choosing that limit, which lasts as long as the object that set it.
 */
#include "support/descriptor_flood.h"

#include "support/raw_http.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantelo::test {

int highestOpenDescriptor()
{
    int highest = 0;
    DIR *dir = ::opendir("/proc/self/fd");
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(dir))
            highest = std::max(highest, fd);
    }
    if (dir)
        ::closedir(dir);
    return highest;
}

SoftFileLimit::SoftFileLimit(rlim_t soft)
{
    ::getrlimit(RLIMIT_NOFILE, &m_original);
    rlimit tight = m_original;
    // The hard limit stays as it was, so the destructor may raise the soft one again without
    // privileges.
    tight.rlim_cur = soft;
    m_set = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
}

SoftFileLimit::~SoftFileLimit()
{
    ::setrlimit(RLIMIT_NOFILE, &m_original);
}

SocketFlood::SocketFlood(int count)
{
    for (int i = 0; i < count; ++i)
        m_fds.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

void SocketFlood::connectAll(quint16 port)
{
    const sockaddr_in where = loopbackAddress(port);
    for (const int fd : m_fds)
        ::connect(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where);
}

void SocketFlood::sendAll(const char *bytes)
{
    for (const int fd : held())
        ::send(fd, bytes, std::strlen(bytes), MSG_NOSIGNAL);
}

std::vector<int> SocketFlood::held() const
{
    std::vector<int> open;
    for (const int fd : m_fds) {
        char byte;
        // EAGAIN means open and quiet; an end gives 0, a reset another error, and waiting bytes
        // give 1, so those sockets are left out.
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            open.push_back(fd);
    }
    return open;
}

void SocketFlood::closeAll()
{
    for (const int fd : m_fds)
        ::close(fd);
    m_fds.clear();
}

} // namespace vantelo::test
