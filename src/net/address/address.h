#pragma once

// The two addresses under which viewers can reach the presenter: the local one from the
// machine's own host name, and the public one cut out of an address-echo service's answer.

#include <QHostAddress>
#include <QList>
#include <QString>

namespace vantelo {

// The local IPv4 address in dotted decimal, or "No. IP Address". Never throws.
QString LocalAddressText();

// Picks the local address from what the resolver gave for the host name and the IPv4
// addresses of the interfaces that are up: the resolver's first IPv4 address, unless it is
// a loopback address (which no viewer can reach) and an interface has a better one.
// "No. IP Address" when the resolver gave no IPv4 address.
QString chooseLocalAddress(const QList<QHostAddress> &resolved,
                           const QList<QHostAddress> &interfaceAddresses);

// The text after the first ":" of an address-echo answer, up to the next "<" or the end;
// empty when there is no ":". Nothing is trimmed.
QString ExtractPublicAddress(const QString &body);

} // namespace vantelo
