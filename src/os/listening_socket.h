#pragma once

// The listening TCP socket of a server, and the port numbers the system's services list
// gives to names.

#include "os/file_handle.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <sys/socket.h>

namespace vantelo {

// The longest queue of connections not yet accepted that the system grants.
inline constexpr int LONGEST_LISTEN_QUEUE = SOMAXCONN;

// A non-blocking socket bound to ipv4Address:port and listening with a queue of backlog
// (at least 1). Raises SocketError with the system's text, its number and the step that
// failed: "address lookup for "<address>"", "socket", "setsockopt", "bind" or "listen".
// No other program can bind the port while it is open, not even one that asks to share it.
FileHandle listenOnTcp(const QString &ipv4Address, quint16 port, int backlog);

// The TCP port of a service in the system's services list ("http" is 80); nothing when
// the list has no such name.
std::optional<quint16> tcpServicePort(const QString &name);

// A lookup of service names: the system's (tcpServicePort), or a list of a test's own.
using ServiceLookup = std::optional<quint16> (*)(const QString &name);

// What a port text stands for: decimal digits up to 65535, or else a service name. error
// is 0, ERANGE for digits beyond 65535, or EINVAL for anything else.
struct PortText {
    quint16 port = 0;
    int error = 0;
};
PortText readPortText(const QString &text, ServiceLookup lookup = tcpServicePort);

} // namespace vantelo
