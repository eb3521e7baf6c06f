#pragma once

// The local IPv4 addresses viewers could use, in the order the join window offers them: the
// likely one first. A machine often has several: the room's Wi-Fi, a cable, a VPN, and the
// bridges that containers and virtual machines bring, which no viewer in the room can reach.

#include <QHostAddress>
#include <QList>
#include <QString>

namespace vantelo {

// One network interface as the system reports it.
struct InterfaceInfo {
    QString name;
    bool up = false;            // up and running
    bool loopback = false;
    bool pointToPoint = false;
    bool defaultRoute = false;  // the system sends traffic for the wider network through it
    QList<QHostAddress> addresses;
};

// What kind of network an address belongs to, in the order the presenter is offered them.
enum class NetworkKind {
    Local,   // a real interface: the room's Wi-Fi or cable
    Tunnel,  // a VPN: reachable by its peers only
    Bridge,  // containers and virtual machines on this computer
};

struct OfferedAddress {
    QString address;
    QString interfaceName;
    NetworkKind kind = NetworkKind::Local;

    friend bool operator==(const OfferedAddress &, const OfferedAddress &) = default;
};

// The kind of network an interface belongs to, by its name and its point-to-point link.
NetworkKind networkKind(const InterfaceInfo &interface);

// The IPv4 addresses of interfaces that are up, without loopback and link-local ones: real
// interfaces first, those that carry the default route ahead of the others, then tunnels,
// then bridges; otherwise in the system's order.
QList<OfferedAddress> orderJoinAddresses(const QList<InterfaceInfo> &interfaces);

// The address the QR code and the caption use: the presenter's stored pick while this
// machine still has it; otherwise the caption's own address when it is on a real interface;
// otherwise the likely one. With no address to offer, the caption's address as it is.
QString chooseJoinAddress(const QList<OfferedAddress> &offered, const QString &picked, const QString &captionAddress);

// The interfaces of this machine now.
QList<InterfaceInfo> systemInterfaces();

} // namespace vantelo
