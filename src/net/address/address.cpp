/*
 * Works out the address texts that viewers are given. LocalAddressText collects the host name's
 * addresses and those of the active interfaces, and chooseLocalAddress picks from these two lists
 * without asking the system anything. ExtractPublicAddress stands apart and only cuts a string.
 */
#include "net/address/address.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <algorithm>

namespace vantelo {

namespace {

const QString NO_ADDRESS = QStringLiteral("No. IP Address");

bool isUsableIPv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback();
}

QList<QHostAddress> upInterfaceAddresses()
{
    QList<QHostAddress> addresses;
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // Both flags must be set: an interface that is enabled but not operational is passed over.
        if ((interface.flags() & wanted) != wanted)
            continue;
        // IPv6 and loopback entries are collected too; chooseLocalAddress filters them out.
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            addresses.append(entry.ip());
    }
    return addresses;
}

} // namespace

QString chooseLocalAddress(const QList<QHostAddress> &resolved,
                           const QList<QHostAddress> &interfaceAddresses)
{
    const auto first = std::find_if(resolved.begin(), resolved.end(), [](const QHostAddress &a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    if (first == resolved.end())
        return NO_ADDRESS;
    if (!first->isLoopback())
        return first->toString();
    // Many Linux systems map their own host name to 127.0.1.1, which no viewer can reach.
    const auto better = std::find_if(interfaceAddresses.begin(), interfaceAddresses.end(), isUsableIPv4);
    return better != interfaceAddresses.end() ? better->toString() : first->toString();
}

QString LocalAddressText()
{
    try {
        const QString hostName = QHostInfo::localHostName();
        if (hostName.isEmpty())
            return NO_ADDRESS;
        // This lookup blocks the calling thread until the resolver answers or fails.
        const QHostInfo info = QHostInfo::fromName(hostName);
        if (info.error() != QHostInfo::NoError)
            return NO_ADDRESS;
        return chooseLocalAddress(info.addresses(), upInterfaceAddresses());
    } catch (...) {
        return NO_ADDRESS;
    }
}

QString ExtractPublicAddress(const QString &body)
{
    const qsizetype colon = body.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    // "IP: x<br>" gives " x": the space after the colon stays.
    const QString rest = body.mid(colon + 1);
    const qsizetype tag = rest.indexOf(QLatin1Char('<'));
    return tag < 0 ? rest : rest.left(tag);
}

} // namespace vantelo
