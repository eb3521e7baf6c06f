/*
 * Runs arriving bytes through http-parser and gathers the answer from its callbacks, which fire
 * inside http_parser_execute. Pieces may be cut anywhere, so the callbacks append to what they
 * hold. The caller passes bytes to feed() and calls finish() when the peer closes; once the
 * message is complete or an error text is set, both do nothing more.
 */
#include "net/address/http_response_reader.h"

#include <algorithm>

namespace vantelo {

THttpResponseReader::THttpResponseReader(qsizetype maxBodySize)
    : m_maxBodySize(std::max<qsizetype>(maxBodySize, 0))
{
    http_parser_init(&m_parser, HTTP_RESPONSE);
    // The callbacks are static and find their object through this pointer. A copied reader would
    // carry the old object's pointer, which is why copying is disabled.
    m_parser.data = this;
    http_parser_settings_init(&m_settings);
    m_settings.on_status = &onStatus;
    m_settings.on_header_field = &onHeaderField;
    m_settings.on_header_value = &onHeaderValue;
    m_settings.on_headers_complete = &onHeadersComplete;
    m_settings.on_body = &onBody;
    m_settings.on_message_complete = &onMessageComplete;
}

void THttpResponseReader::feed(const char *data, qsizetype size)
{
    // An empty piece must not get through: a length of zero tells the parser that the stream has
    // ended.
    if (m_messageComplete || failed() || size <= 0)
        return;
    http_parser_execute(&m_parser, &m_settings, data, static_cast<size_t>(size));
    // Bytes after a complete answer are of no interest; only a fault before it counts.
    if (!m_messageComplete)
        setParserError();
}

void THttpResponseReader::finish()
{
    if (m_messageComplete || failed())
        return;
    // An empty piece tells the parser the stream ended: a body without a length ends here,
    // anything else is incomplete.
    http_parser_execute(&m_parser, &m_settings, nullptr, 0);
    if (m_messageComplete)
        return;
    m_errorText = m_headersComplete
        ? QStringLiteral("The connection was closed before the answer ended")
        : QStringLiteral("The connection was closed before the answer's headers ended");
}

void THttpResponseReader::setParserError()
{
    // onMessageComplete pauses the parser, which also sets its error code. feed() calls this only
    // while the message is incomplete, so that pause is not reported as a fault.
    const auto error = HTTP_PARSER_ERRNO(&m_parser);
    if (error == HPE_OK)
        return;
    m_errorText = QStringLiteral("Malformed answer from the server: %1")
                      .arg(QString::fromLatin1(http_errno_description(error)));
}

THttpResponseReader &THttpResponseReader::of(http_parser *parser)
{
    return *static_cast<THttpResponseReader *>(parser->data);
}

int THttpResponseReader::onStatus(http_parser *parser, const char *at, size_t length)
{
    of(parser).m_reason.append(at, static_cast<qsizetype>(length));
    return 0;
}

int THttpResponseReader::onHeaderField(http_parser *parser, const char *at, size_t length)
{
    auto &self = of(parser);
    // A name arriving after a value means the previous line is over. Without a value in between it
    // is the rest of the same name, as "Loca" and then "tion".
    if (self.m_inValue)
        self.endHeaderLine();
    self.m_field.append(at, static_cast<qsizetype>(length));
    return 0;
}

int THttpResponseReader::onHeaderValue(http_parser *parser, const char *at, size_t length)
{
    auto &self = of(parser);
    // Set for values that are not kept as well, so that the next name still closes the line.
    self.m_inValue = true;
    // Only the Location value is ever used; other values are not kept.
    if (self.m_field.compare("location", Qt::CaseInsensitive) == 0)
        self.m_value.append(at, static_cast<qsizetype>(length));
    return 0;
}

void THttpResponseReader::endHeaderLine()
{
    // The first Location that is not empty wins; later ones are ignored.
    if (m_location.isEmpty() && m_field.compare("location", Qt::CaseInsensitive) == 0)
        m_location = m_value.trimmed();
    m_field.clear();
    m_value.clear();
    m_inValue = false;
}

int THttpResponseReader::onHeadersComplete(http_parser *parser)
{
    auto &self = of(parser);
    // No further name follows the last header, so its line is closed here; otherwise a Location in
    // last place would be lost.
    if (self.m_inValue)
        self.endHeaderLine();
    self.m_statusCode = static_cast<int>(parser->status_code);
    self.m_headersComplete = true;
    return 0;
}

int THttpResponseReader::onBody(http_parser *parser, const char *at, size_t length)
{
    auto &self = of(parser);
    // With a cap of 10 and 8 bytes held, a piece of 5 adds 2, and later pieces add nothing.
    const qsizetype room = self.m_maxBodySize - self.m_body.size();
    if (room > 0)
        self.m_body.append(at, std::min(room, static_cast<qsizetype>(length)));
    return 0;
}

int THttpResponseReader::onMessageComplete(http_parser *parser)
{
    of(parser).m_messageComplete = true;
    // Stop at the end of the first answer: whatever follows belongs to no request of ours.
    http_parser_pause(parser, 1);
    return 0;
}

} // namespace vantelo
