#pragma once

// The page a viewer without the code meets instead of the presentation: one field and one
// button, everything in the page itself (a phone on a guest network may reach nothing else).

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace vantelo {

enum class CodeFormNote {
    None,
    WrongCode,      // the code given was not the right one
    TooManyTries,   // the address must wait before it may try again
};

// action: where the form posts to (a path on this server, sent as given, HTML-escaped here);
// digitsOnly: the code is all digits, so a phone offers its number pad; waitSeconds: for
// TooManyTries, how long.
QByteArray codeFormPage(const QByteArray &action, CodeFormNote note, bool digitsOnly, qint64 waitSeconds = 0);

// The header lines the page goes with: never kept by a cache, nothing loaded from elsewhere,
// not shown inside another site's frame.
inline constexpr QByteArrayView CODE_FORM_LINES =
    "Cache-Control: no-store\r\n"
    "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
    "frame-ancestors 'none'\r\n";

} // namespace vantelo
