#pragma once

// Dates in HTTP header lines (Last-Modified, Date, If-Modified-Since), in seconds since
// 1970 UTC. Written in the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT"); read in that
// form and in the two older ones clients still send (RFC 850 and asctime).

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace vantelo {

QByteArray formatHttpDate(qint64 secondsSinceEpoch);
std::optional<qint64> parseHttpDate(QByteArrayView text);

} // namespace vantelo
