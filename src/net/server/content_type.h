#pragma once

// The Content-Type of a served file, chosen by its extension.

#include <QByteArray>
#include <QByteArrayView>

namespace vantelo {

// ".htm"/".html" are "text/html", ".jpg"/".jpeg" "image/jpeg" (any letter case); other
// extensions come from the MIME database; unknown ones are "application/binary".
QByteArray contentTypeFor(QByteArrayView fileName);

} // namespace vantelo
