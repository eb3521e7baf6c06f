/*
 * Builds the texts that tell viewers where to go. viewerUrl() and captionText() both take host and
 * port from viewerHost(), which asks portNumber() what the port text stands for, so the two agree
 * when given the same lookup.
 */
#include "net/address/viewer_address.h"

#include <QUrl>

namespace vantelo {

std::optional<quint16> portNumber(const QString &port, ServiceLookup lookup)
{
    const PortText read = readPortText(port, lookup);
    if (read.error != 0)
        return std::nullopt;
    return read.port;
}

QString viewerHost(const ViewerAddress &address, ServiceLookup lookup)
{
    // Browsers assume the web's own port; any other one the viewers must be told.
    const std::optional<quint16> number = portNumber(address.port, lookup);
    if (!number)
        return address.port.isEmpty() ? address.local : address.local + u':' + address.port;
    // The number is shown, not the text as set, so a service name that the lookup resolves to 8080
    // appears as ":8080".
    return *number == 80 ? address.local : address.local + u':' + QString::number(*number);
}

QString viewerUrl(const ViewerAddress &address, QStringView path, ServiceLookup lookup)
{
    QString url = QStringLiteral("http://") + viewerHost(address, lookup);
    url += path;
    // Percent-encoding keeps the code a single value: "a&b" goes out as "a%26b".
    if (!address.code.isEmpty())
        url += QStringLiteral("?code=") + QString::fromLatin1(QUrl::toPercentEncoding(address.code));
    return url;
}

QString captionText(const ViewerAddress &address, const QString &publicAddress, ServiceLookup lookup)
{
    return QStringLiteral("Vantelo at ") + viewerHost(address, lookup) + QStringLiteral(" | ") + publicAddress;
}

} // namespace vantelo
