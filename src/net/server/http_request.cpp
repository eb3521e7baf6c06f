#include "net/server/http_request.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantelo {

namespace {

bool sameName(const QByteArray &field, const char *name)
{
    return field.compare(name, Qt::CaseInsensitive) == 0;
}

// The method token of a request line: token characters followed by a space. A line shaped
// like that names a method we do not implement, whatever its letter case ("get" is not
// GET); anything else is garbage.
// Enough of a request line to hold any method token and the space after it.
constexpr qsizetype METHOD_WINDOW = 40;

// A token character ([rfc9110] 5.6.2): letters, digits and !#$%&'*+-.^_`|~
bool isTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool looksLikeMethodToken(const char *data, qsizetype size)
{
    qsizetype i = 0;
    while (i < size && (data[i] == '\r' || data[i] == '\n'))
        ++i;
    const qsizetype start = i;
    while (i < size && isTokenChar(data[i]))
        ++i;
    return i > start && i - start <= 32 && i < size && data[i] == ' ' && (i + 1 == size || data[i + 1] != ' ');
}

} // namespace

HttpRequestParser::HttpRequestParser()
{
    http_parser_init(&m_parser, HTTP_REQUEST);
    m_parser.data = this;
}

HttpRequestParser &HttpRequestParser::self(http_parser *parser)
{
    return *static_cast<HttpRequestParser *>(parser->data);
}

HttpRequestParser::Result HttpRequestParser::feed(const char *data, qsizetype size)
{
    // http_parser takes an empty buffer as the end of the stream.
    if (size <= 0)
        return {Status::Incomplete, 0};
    // An unknown method and a garbled line are told apart by the method token and the
    // space after it. A request line that arrives in pieces is held back until that much
    // of it is here, so the verdict never depends on how the bytes were cut.
    if (!m_inRequest) {
        // Bytes are held while they can still be the start of a method token; the first
        // that cannot (the space after the token, or anything else) releases them.
        qsizetype take = 0;
        bool decided = false;
        while (take < size && !decided) {
            const char c = data[take++];
            const bool leadIn = (c == '\r' || c == '\n') && m_lineStart.count('\r') + m_lineStart.count('\n') == m_lineStart.size();
            const bool token = isTokenChar(c);
            m_lineStart.append(c);
            decided = !(leadIn || token) || m_lineStart.size() >= METHOD_WINDOW;
        }
        if (!decided)
            return {Status::Incomplete, take};
        if (take == m_lineStart.size()) {
            // Nothing was held from before: parse this input directly.
            m_lineStart.clear();
            return run(data, size);
        }
        // The held bytes end at the first non-token byte, so they cannot hold a whole request.
        const QByteArray held = std::exchange(m_lineStart, {});
        const Result result = run(held.constData(), held.size());
        return {result.status, take};
    }
    return run(data, size);
}

HttpRequestParser::Result HttpRequestParser::run(const char *data, qsizetype size)
{
    const bool continuing = m_inRequest;
    // The parser is never given more of an unfinished header than the limit allows, so the
    // verdict does not depend on how the bytes arrive.
    const qsizetype slice = m_headDone ? size : std::min(size, MAX_HEAD_SIZE - m_headSize);
    // (An empty buffer would be the end of the stream to the parser.)
    if (slice <= 0)
        return {Status::HeaderTooLarge, 0};
    const auto consumed = qsizetype(http_parser_execute(&m_parser, &callbacks(), data, size_t(slice)));
    if (!m_headDone)
        m_headSize += consumed;
    switch (HTTP_PARSER_ERRNO(&m_parser)) {
    case HPE_OK:
        if (!m_headDone && m_headSize >= MAX_HEAD_SIZE)
            return {Status::HeaderTooLarge, consumed};
        return {Status::Incomplete, consumed};
    case HPE_PAUSED:
        if (m_complete)
            m_continueDue = false;
        return {m_complete ? Status::Complete : Status::Incomplete, consumed};
    default:
        if (m_refusal != Status::Incomplete)
            return {m_refusal, consumed};
        return {continuing ? statusOfError(nullptr, 0) : statusOfError(data, size), consumed};
    }
}

HttpRequestParser::Status HttpRequestParser::statusOfError(const char *data, qsizetype size) const
{
    switch (HTTP_PARSER_ERRNO(&m_parser)) {
    case HPE_HEADER_OVERFLOW:
        return Status::HeaderTooLarge;
    case HPE_INVALID_METHOD:
        // The parser stops at the first letter that no method it knows has, so an unknown
        // method and a garbled line look alike to it.
        return data && looksLikeMethodToken(data, size) ? Status::UnknownMethod : Status::BadRequest;
    default:
        return Status::BadRequest;
    }
}

void HttpRequestParser::next()
{
    // Emptied, not freed: the next request fills the same buffers.
    m_request.target.resize(0);
    m_request.range.resize(0);
    m_request.ifModifiedSince.resize(0);
    m_request.ifRange.resize(0);
    m_request.cookie.resize(0);
    m_request.method = HTTP_GET;
    m_request.keepAlive = false;
    m_request.http10 = false;
    m_request.body.resize(0);
    m_request.bodyCut = false;
    m_field.resize(0);
    m_hostLines = 0;
    m_expect.resize(0);
    m_continueDue = false;
    m_header = Header::Other;
    m_fieldDone = true;
    m_complete = false;
    m_headDone = false;
    m_headSize = 0;
    m_refusal = Status::Incomplete;
    http_parser_pause(&m_parser, 0);
}

int HttpRequestParser::onMessageBegin(http_parser *parser)
{
    self(parser).m_inRequest = true;
    return 0;
}

// Only HTTP/1.x is served. The version is known once a header line or the blank line
// follows the request line, and a refusal there comes before any header is read.
int HttpRequestParser::refuseVersion(http_parser *parser)
{
    if (parser->http_major == 1)
        return 0;
    self(parser).m_refusal = Status::VersionNotSupported;
    return -1;
}

int HttpRequestParser::onUrl(http_parser *parser, const char *at, size_t length)
{
    self(parser).m_request.target.append(at, qsizetype(length));
    // A line that ends after its target is HTTP/0.9 to the parser, which would then wait
    // for header lines that such a client never sends.
    if (parser->http_major == 0 && parser->http_minor == 9)
        return refuseVersion(parser);
    return 0;
}

int HttpRequestParser::onHeaderField(http_parser *parser, const char *at, size_t length)
{
    auto &me = self(parser);
    if (refuseVersion(parser) != 0)
        return -1;
    if (me.m_fieldDone) {
        me.m_field.resize(0);
        me.m_fieldDone = false;
    }
    me.m_field.append(at, qsizetype(length));
    return 0;
}

int HttpRequestParser::onHeaderValue(http_parser *parser, const char *at, size_t length)
{
    auto &me = self(parser);
    auto &request = me.m_request;
    if (!me.m_fieldDone) {
        me.m_fieldDone = true;
        // The first of repeated header lines counts.
        if (sameName(me.m_field, "range") && request.range.isEmpty())
            me.m_header = Header::Range;
        else if (sameName(me.m_field, "if-modified-since") && request.ifModifiedSince.isEmpty())
            me.m_header = Header::IfModifiedSince;
        else if (sameName(me.m_field, "if-range") && request.ifRange.isEmpty())
            me.m_header = Header::IfRange;
        else if (sameName(me.m_field, "expect") && me.m_expect.isEmpty())
            me.m_header = Header::Expect;
        else if (sameName(me.m_field, "cookie")) {
            // A client may split its cookies over several lines; each counts.
            me.m_header = Header::Cookie;
            if (!request.cookie.isEmpty())
                request.cookie.append("; ");
        } else
            me.m_header = Header::Other;
        if (sameName(me.m_field, "host"))
            ++me.m_hostLines;
    }
    switch (me.m_header) {
    case Header::Range:
        request.range.append(at, qsizetype(length));
        break;
    case Header::IfModifiedSince:
        request.ifModifiedSince.append(at, qsizetype(length));
        break;
    case Header::IfRange:
        request.ifRange.append(at, qsizetype(length));
        break;
    case Header::Expect:
        me.m_expect.append(at, qsizetype(length));
        break;
    case Header::Cookie:
        request.cookie.append(at, qsizetype(length));
        break;
    case Header::Other:
        break;
    }
    return 0;
}

int HttpRequestParser::onHeadersComplete(http_parser *parser)
{
    auto &me = self(parser);
    if (refuseVersion(parser) != 0)
        return -1;
    me.m_headDone = true;
    auto &request = me.m_request;
    request.method = parser->method;
    request.keepAlive = http_should_keep_alive(parser) != 0;
    request.http10 = parser->http_major == 0 || (parser->http_major == 1 && parser->http_minor == 0);
    // Refusals are decided here so that a body we will not read never has to arrive.
    if (request.method != HTTP_GET && request.method != HTTP_HEAD && request.method != HTTP_POST) {
        me.m_refusal = Status::UnknownMethod;
        return -1;
    }
    if (request.method == HTTP_POST && !(parser->flags & F_CONTENTLENGTH)) {
        me.m_refusal = Status::BadRequest;
        return -1;
    }
    // [rfc9112] 3.2: an HTTP/1.1 request names its host exactly once; no request names two.
    if (me.m_hostLines > 1 || (me.m_hostLines == 0 && !request.http10)) {
        me.m_refusal = Status::BadRequest;
        return -1;
    }
    // A client that waits to be told before it sends its body would otherwise stall for a
    // second or so ([rfc9110] 10.1.1).
    me.m_continueDue = !request.http10 && parser->content_length > 0
        && me.m_expect.trimmed().compare("100-continue", Qt::CaseInsensitive) == 0;
    return 0;
}

int HttpRequestParser::onBody(http_parser *parser, const char *at, size_t length)
{
    auto &request = self(parser).m_request;
    const qsizetype room = MAX_BODY_KEPT - request.body.size();
    if (qsizetype(length) > room)
        request.bodyCut = true;
    request.body.append(at, std::min(room, qsizetype(length)));
    return 0;
}

int HttpRequestParser::onMessageComplete(http_parser *parser)
{
    auto &me = self(parser);
    me.m_complete = true;
    me.m_inRequest = false;
    // Hand the request over before the parser looks at the next one.
    http_parser_pause(parser, 1);
    return 0;
}

const http_parser_settings &HttpRequestParser::callbacks()
{
    static const http_parser_settings settings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_message_begin = &onMessageBegin;
        s.on_url = &onUrl;
        s.on_header_field = &onHeaderField;
        s.on_header_value = &onHeaderValue;
        s.on_headers_complete = &onHeadersComplete;
        s.on_body = &onBody;
        s.on_message_complete = &onMessageComplete;
        return s;
    }();
    return settings;
}

} // namespace vantelo
