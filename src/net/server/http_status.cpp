/*
 * Turns a status number into its reason phrase and into a small complete HTML page. statusPage
 * takes its title and heading from reasonPhrase but picks its sentence in a switch of its own, so
 * a status added to one switch alone gets the default of the other.
 */
#include "net/server/http_status.h"

#include <QString>

namespace vantelo::http_status {

// The phrases are string literals: the pointer stays valid for the whole run and is not the
// caller's to free.
const char *reasonPhrase(int status)
{
    switch (status) {
    case CONTINUE: return "Continue";
    case OK: return "OK";
    case PARTIAL_CONTENT: return "Partial Content";
    case SEE_OTHER: return "See Other";
    case NOT_MODIFIED: return "Not Modified";
    case BAD_REQUEST: return "Bad Request";
    case FORBIDDEN: return "Forbidden";
    case NOT_FOUND: return "Not Found";
    case RANGE_NOT_SATISFIABLE: return "Requested Range Not Satisfiable";
    case TOO_MANY_REQUESTS: return "Too Many Requests";
    case HEADER_TOO_LARGE: return "Request Header Fields Too Large";
    case NOT_IMPLEMENTED: return "Unimplemented";
    case SERVICE_UNAVAILABLE: return "Service Unavailable";
    case VERSION_NOT_SUPPORTED: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

QByteArray statusPage(int status, const QByteArray &path)
{
    QByteArray text;
    switch (status) {
    case NOT_FOUND:
        // Bytes that are not UTF-8 become replacement characters, and the escaping makes the
        // browser show the path as text.
        text = "The requested URL <code>"
            + QString::fromUtf8(path).toHtmlEscaped().toUtf8() + "</code> was not found on this server.";
        break;
    case SEE_OTHER:
        // The escaping covers double quotes too, which would otherwise end the href early.
        text = "Go on to <a href=\"" + QString::fromUtf8(path).toHtmlEscaped().toUtf8() + "\">the page</a>.";
        break;
    case FORBIDDEN: text = "You may not fetch this URL."; break;
    case RANGE_NOT_SATISFIABLE: text = "The requested range lies outside the file."; break;
    case TOO_MANY_REQUESTS: text = "Too many attempts; wait a little and try again."; break;
    case HEADER_TOO_LARGE: text = "The request header is too large."; break;
    case NOT_IMPLEMENTED: text = "The request method is not implemented."; break;
    case SERVICE_UNAVAILABLE: text = "The server is too busy to answer now."; break;
    case VERSION_NOT_SUPPORTED: text = "Only HTTP/1.0 and HTTP/1.1 are served."; break;
    // BAD_REQUEST has no case of its own and lands here.
    default: text = "The request could not be understood."; break;
    }
    // For 404 the title reads "404 Not Found"; the heading holds the phrase alone.
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + reasonPhrase(status)
        + "</h1><p>" + text + "</p></body></html>\n";
}

} // namespace vantelo::http_status
