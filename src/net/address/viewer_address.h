#pragma once

// Where viewers go, said once: the address their browsers open (and the QR code carries) and
// the main window's caption are both made here, from the same parts.

#include "os/listening_socket.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace vantelo {

struct ViewerAddress {
    QString local;  // the local address viewers use
    QString port;   // the Port text as set: a number or a service name
    QString code;   // the viewer code; empty when none is set
};

// "192.168.1.20:8080"; the web's own port 80 goes without saying. A port text that stands for
// no port is shown as it stands (serving on it fails with a message of its own).
QString viewerHost(const ViewerAddress &address, ServiceLookup lookup = tcpServicePort);

// "http://192.168.1.20:8080/live?code=123456": the page at path (which begins with "/"), with
// the viewer code, when one is set, as a query that admits a scanning phone at once.
QString viewerUrl(const ViewerAddress &address, QStringView path, ServiceLookup lookup = tcpServicePort);

// "Vantelo at 192.168.1.20:8080 | 203.0.113.7": the public address as the address service
// gave it, nothing trimmed. The code never shows in the caption, which a room full of
// people can read.
QString captionText(const ViewerAddress &address, const QString &publicAddress,
                    ServiceLookup lookup = tcpServicePort);

// The number a port text stands for: digits up to 65535, or a service name in the list.
std::optional<quint16> portNumber(const QString &port, ServiceLookup lookup = tcpServicePort);

} // namespace vantelo
