#include "os/listening_socket.h"

#include "os/errors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>

namespace vantelo {

namespace {

[[noreturn]] void failStep(const QString &step)
{
    const int number = errno;
    throw SocketError(systemErrorText(number), number, step);
}

} // namespace

FileHandle listenOnTcp(const QString &ipv4Address, quint16 port, int backlog)
{
    in_addr address {};
    if (::inet_pton(AF_INET, ipv4Address.toLatin1().constData(), &address) != 1)
        throw SocketError(systemErrorText(EINVAL), EINVAL, QStringLiteral("address lookup for \"%1\"").arg(ipv4Address));

    FileHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        failStep(QStringLiteral("socket"));
    // Lets a restart bind at once while connections we closed linger in TIME_WAIT. Linux
    // still refuses a second listener on the port; sharing would need SO_REUSEPORT, which
    // we never set, so nobody can take the port from us.
    const int on = 1;
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        failStep(QStringLiteral("setsockopt"));
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr = address;
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0)
        failStep(QStringLiteral("bind"));
    if (::listen(socket.fd(), std::max(backlog, 1)) != 0)
        failStep(QStringLiteral("listen"));
    return socket;
}

std::optional<quint16> tcpServicePort(const QString &name)
{
    const QByteArray text = name.toUtf8();
    const servent *entry = text.isEmpty() ? nullptr : ::getservbyname(text.constData(), "tcp");
    if (!entry)
        return std::nullopt;
    return ntohs(quint16(entry->s_port));
}

PortText readPortText(const QString &text, ServiceLookup lookup)
{
    if (text.isEmpty() || !text.front().isDigit()) {
        const std::optional<quint16> port = lookup(text);
        return port ? PortText{*port, 0} : PortText{0, EINVAL};
    }
    // More than five digits would overflow before the range check could see it.
    if (text.size() > 5)
        return {0, ERANGE};
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return {0, EINVAL};
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 65535)
        return {0, ERANGE};
    return {quint16(value), 0};
}

} // namespace vantelo
