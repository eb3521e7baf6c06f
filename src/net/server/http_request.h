#pragma once

// One HTTP request as the server needs it, and the incremental parser that fills it from
// the bytes of a connection. The parser stops after each complete request so that the
// connection answers requests strictly in the order they came (pipelining).

#include <QByteArray>
#include <QtGlobal>

#include <http_parser.h>

#include <utility>

namespace vantelo {

struct HttpRequest {
    unsigned method = HTTP_GET;   // http_method
    QByteArray target;            // request target as sent, query included
    QByteArray range;             // header values the server acts on; empty when absent
    QByteArray ifModifiedSince;
    QByteArray ifRange;
    // Every Cookie line, joined as one ("a=1; b=2").
    QByteArray cookie;
    bool keepAlive = false;       // what the client asked for (version and Connection)
    bool http10 = false;
    // The body of a POST, up to MAX_BODY_KEPT bytes; a longer one is read and dropped.
    QByteArray body;
    bool bodyCut = false;

    bool isHead() const { return method == HTTP_HEAD; }
};

class HttpRequestParser final {
public:
    enum class Status {
        Incomplete,        // every byte taken, the request goes on
        Complete,          // request() is whole; call next() before feeding again
        BadRequest,        // 400: malformed, a POST without Content-Length, or an HTTP/1.1
                           // request without exactly one Host
        UnknownMethod,     // 501: a method other than GET, HEAD and POST
        HeaderTooLarge,    // 431: request line and header past MAX_HEAD_SIZE
        VersionNotSupported,   // 505: no version (HTTP/0.9), or a major version other than 1
    };
    // No browser sends a request line and header this long; an unfinished one past it is
    // refused rather than held in memory.
    static constexpr qsizetype MAX_HEAD_SIZE = 16 * 1024;
    // The forms a viewer may post are a few bytes; more is not kept.
    static constexpr qsizetype MAX_BODY_KEPT = 4096;
    struct Result {
        Status status = Status::Incomplete;
        qsizetype consumed = 0;   // bytes of the input taken; outside Complete/Incomplete meaningless
    };

    HttpRequestParser();
    Q_DISABLE_COPY_MOVE(HttpRequestParser)

    Result feed(const char *data, qsizetype size);
    const HttpRequest &request() const { return m_request; }
    // A request has begun (its first byte arrived) and is not complete yet.
    bool inRequest() const { return m_inRequest; }
    // Once per request: its header is whole and asks to be told to go on ("Expect:
    // 100-continue") before its body, which has not all arrived.
    bool takeContinueDue() { return std::exchange(m_continueDue, false); }
    void next();

private:
    static int onMessageBegin(http_parser *parser);
    static int onUrl(http_parser *parser, const char *at, size_t length);
    static int onHeaderField(http_parser *parser, const char *at, size_t length);
    static int onHeaderValue(http_parser *parser, const char *at, size_t length);
    static int onHeadersComplete(http_parser *parser);
    static int onBody(http_parser *parser, const char *at, size_t length);
    static int onMessageComplete(http_parser *parser);
    static HttpRequestParser &self(http_parser *parser);
    static int refuseVersion(http_parser *parser);
    static const http_parser_settings &callbacks();

    Status statusOfError(const char *data, qsizetype size) const;
    Result run(const char *data, qsizetype size);

    enum class Header { Other, Range, IfModifiedSince, IfRange, Expect, Cookie };

    http_parser m_parser {};
    HttpRequest m_request;
    QByteArray m_field;            // name of the header whose value is arriving
    Header m_header = Header::Other;
    bool m_fieldDone = true;
    bool m_inRequest = false;
    bool m_complete = false;
    bool m_headDone = false;       // the current request's header is complete
    int m_hostLines = 0;
    QByteArray m_expect;
    bool m_continueDue = false;
    qsizetype m_headSize = 0;      // bytes of the current request taken before its header was whole
    Status m_refusal = Status::Incomplete;   // set when the header already decides the answer
    QByteArray m_lineStart;        // the first bytes of a request that arrives in pieces
};

} // namespace vantelo
