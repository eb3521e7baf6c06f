#pragma once

// Every status the web server answers with, in one place: its number, its reason phrase and
// the short page an error answer carries.

#include <QByteArray>

namespace vantelo::http_status {

inline constexpr int CONTINUE = 100;
inline constexpr int OK = 200;
inline constexpr int PARTIAL_CONTENT = 206;
inline constexpr int SEE_OTHER = 303;
inline constexpr int NOT_MODIFIED = 304;
inline constexpr int BAD_REQUEST = 400;
inline constexpr int FORBIDDEN = 403;
inline constexpr int NOT_FOUND = 404;
inline constexpr int RANGE_NOT_SATISFIABLE = 416;
inline constexpr int TOO_MANY_REQUESTS = 429;
inline constexpr int HEADER_TOO_LARGE = 431;
inline constexpr int NOT_IMPLEMENTED = 501;
inline constexpr int SERVICE_UNAVAILABLE = 503;
inline constexpr int VERSION_NOT_SUPPORTED = 505;

const char *reasonPhrase(int status);

// The page of an error answer; a 404 names the path asked for, a 303 where to go on (both
// HTML-escaped).
QByteArray statusPage(int status, const QByteArray &path = {});

} // namespace vantelo::http_status
