#pragma once

// Running a process short of descriptors: the highest one open, a lowered soft limit, and a
// flood of client sockets made before the limit is lowered.

#include <QtGlobal>

#include <sys/resource.h>

#include <vector>

namespace vantelo::test {

// The highest descriptor open in this process, other than the one this look takes itself.
int highestOpenDescriptor();

// Lowers this process's soft limit on open files for a while.
class SoftFileLimit final {
public:
    explicit SoftFileLimit(rlim_t soft);
    ~SoftFileLimit();
    Q_DISABLE_COPY_MOVE(SoftFileLimit)

    bool isSet() const { return m_set; }

private:
    rlimit m_original {};
    bool m_set = false;
};

// Sockets of a flood of clients, made before any of them connects.
class SocketFlood final {
public:
    explicit SocketFlood(int count);
    ~SocketFlood() { closeAll(); }
    Q_DISABLE_COPY_MOVE(SocketFlood)

    void connectAll(quint16 port);
    // Sends bytes on every socket that is still held.
    void sendAll(const char *bytes);
    // The sockets whose connection the server still holds (ended ones read as end or reset).
    std::vector<int> held() const;
    const std::vector<int> &all() const { return m_fds; }
    void closeAll();

private:
    std::vector<int> m_fds;
};

} // namespace vantelo::test
