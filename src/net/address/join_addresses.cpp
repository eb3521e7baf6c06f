/*
 * Collects this machine's network interfaces, ranks their usable IPv4 addresses and picks the one
 * to show. systemInterfaces() joins Qt's interface list with the default routes read from the
 * kernel's table; orderJoinAddresses() filters and sorts that by networkKind() and route;
 * chooseJoinAddress() selects from the sorted list. The last two work on their arguments alone and
 * do not touch the system.
 */
#include "net/address/join_addresses.h"

#include <QFile>
#include <QNetworkInterface>

#include <algorithm>
#include <array>

namespace vantelo {

namespace {

// Name beginnings of the interfaces that containers, virtual machines and VPNs bring.
constexpr std::array BRIDGE_PREFIXES{"docker", "br-", "virbr", "veth", "vnet", "vboxnet", "vmnet",
                                     "lxcbr", "lxdbr", "podman", "cni", "flannel"};
constexpr std::array TUNNEL_PREFIXES{"tun", "tap", "wg", "tailscale", "zt", "ppp", "ipsec", "nordlynx",
                                     "gpd", "cscotun"};

template <std::size_t N>
bool beginsWithAny(const QString &name, const std::array<const char *, N> &prefixes)
{
    // The comparison is case-sensitive and looks at the beginning only: "docker0" and "br-1a2b"
    // are bridges by name, "br0" is not.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&name](const char *prefix) { return name.startsWith(QLatin1String(prefix)); });
}

bool viewersCouldUse(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() && !address.isLinkLocal()
           && address != QHostAddress(QHostAddress::AnyIPv4);
}

// The interfaces through which /proc/net/route sends traffic for 0.0.0.0/0.
QStringList defaultRouteInterfaces()
{
    QStringList names;
    QFile routes(QStringLiteral("/proc/net/route"));
    // Where the file cannot be opened no interface counts as a default route, and the order then
    // rests on the kind and the system's order.
    if (!routes.open(QIODevice::ReadOnly))
        return names;
    routes.readLine(); // the column titles
    while (!routes.atEnd()) {
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (fields.size() >= 8 && fields[1] == "00000000" && fields[7] == "00000000")
            names.append(QString::fromLatin1(fields[0]));
    }
    return names;
}

} // namespace

NetworkKind networkKind(const InterfaceInfo &interface)
{
    // The bridge names are tested first, so a point-to-point interface called "vnet0" is a Bridge
    // and not a Tunnel.
    if (beginsWithAny(interface.name, BRIDGE_PREFIXES))
        return NetworkKind::Bridge;
    if (interface.pointToPoint || beginsWithAny(interface.name, TUNNEL_PREFIXES))
        return NetworkKind::Tunnel;
    return NetworkKind::Local;
}

QList<OfferedAddress> orderJoinAddresses(const QList<InterfaceInfo> &interfaces)
{
    // The route flag is needed for sorting and is left out of what the caller gets.
    struct Ranked {
        OfferedAddress offer;
        bool defaultRoute;
    };
    std::vector<Ranked> ranked;
    for (const InterfaceInfo &interface : interfaces) {
        if (!interface.up || interface.loopback)
            continue;
        const NetworkKind kind = networkKind(interface);
        for (const QHostAddress &address : interface.addresses) {
            if (!viewersCouldUse(address))
                continue;
            const QString text = address.toString();
            // An address found on two interfaces is offered once, with the name and kind of the
            // first.
            const bool known = std::any_of(ranked.begin(), ranked.end(),
                                           [&text](const Ranked &r) { return r.offer.address == text; });
            if (!known)
                ranked.push_back({{text, interface.name, kind}, interface.defaultRoute});
        }
    }
    // Kinds compare in the order of their enumerators, and the route counts only within one kind,
    // so a VPN with the default route still follows the Wi-Fi. The stable sort keeps the system's
    // order among equals: docker0, wlan0, eth0 with the route on eth0 become eth0, wlan0, docker0.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.offer.kind != b.offer.kind)
            return a.offer.kind < b.offer.kind;
        return a.defaultRoute && !b.defaultRoute;
    });
    QList<OfferedAddress> order;
    for (const Ranked &r : ranked)
        order.append(r.offer);
    return order;
}

QString chooseJoinAddress(const QList<OfferedAddress> &offered, const QString &picked, const QString &captionAddress)
{
    const auto has = [&offered](const QString &address, bool localOnly) {
        return std::any_of(offered.begin(), offered.end(), [&](const OfferedAddress &offer) {
            return offer.address == address && (!localOnly || offer.kind == NetworkKind::Local);
        });
    };
    // A pick is honoured on a network of whatever kind, even a tunnel or a bridge; the caption's
    // address must be on a Local one.
    if (!picked.isEmpty() && has(picked, false))
        return picked;
    if (has(captionAddress, true))
        return captionAddress;
    // Taking the front relies on the list being sorted by orderJoinAddresses().
    return offered.isEmpty() ? captionAddress : offered.front().address;
}

QList<InterfaceInfo> systemInterfaces()
{
    const QStringList routed = defaultRouteInterfaces();
    QList<InterfaceInfo> interfaces;
    for (const QNetworkInterface &system : QNetworkInterface::allInterfaces()) {
        const auto flags = system.flags();
        InterfaceInfo interface;
        interface.name = system.name();
        // An interface can be up without running, for example with its cable unplugged, so both
        // flags are required.
        interface.up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        interface.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        interface.pointToPoint = flags.testFlag(QNetworkInterface::IsPointToPoint);
        interface.defaultRoute = routed.contains(interface.name);
        for (const QNetworkAddressEntry &entry : system.addressEntries())
            interface.addresses.append(entry.ip());
        interfaces.append(interface);
    }
    return interfaces;
}

} // namespace vantelo
