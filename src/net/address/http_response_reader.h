#pragma once

// Reads one HTTP response as its bytes arrive, in whatever pieces the socket hands over.
// The parsing itself is http-parser's; this class keeps what the client needs from it:
// the status line, the Location header and a body capped at a given size.

#include <QByteArray>
#include <QString>

#include <http_parser.h>

namespace vantelo {

class THttpResponseReader final {
public:
    // Body bytes beyond maxBodySize are parsed (so chunked framing still holds) and dropped.
    explicit THttpResponseReader(qsizetype maxBodySize);
    THttpResponseReader(const THttpResponseReader &) = delete;
    THttpResponseReader &operator=(const THttpResponseReader &) = delete;

    // Hands over the next bytes. Once the message is complete or malformed, later bytes are
    // ignored.
    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // The peer closed the connection: ends a body that runs until the close, or marks the
    // answer as cut short.
    void finish();

    bool headersComplete() const { return m_headersComplete; }
    bool messageComplete() const { return m_messageComplete; }
    bool failed() const { return !m_errorText.isEmpty(); }
    // Why the bytes are not a valid answer; empty while they are.
    QString errorText() const { return m_errorText; }

    int statusCode() const { return m_statusCode; }
    QString reasonPhrase() const { return QString::fromLatin1(m_reason); }
    // The Location header's value as it came (empty when there is none).
    QByteArray location() const { return m_location; }
    const QByteArray &body() const { return m_body; }

private:
    static int onStatus(http_parser *parser, const char *at, size_t length);
    static int onHeaderField(http_parser *parser, const char *at, size_t length);
    static int onHeaderValue(http_parser *parser, const char *at, size_t length);
    static int onHeadersComplete(http_parser *parser);
    static int onBody(http_parser *parser, const char *at, size_t length);
    static int onMessageComplete(http_parser *parser);
    static THttpResponseReader &of(http_parser *parser);

    void endHeaderLine();
    void setParserError();

    http_parser m_parser{};
    http_parser_settings m_settings{};
    qsizetype m_maxBodySize;

    QByteArray m_reason;
    QByteArray m_field;
    QByteArray m_value;
    bool m_inValue = false;
    QByteArray m_location;
    QByteArray m_body;
    int m_statusCode = 0;
    bool m_headersComplete = false;
    bool m_messageComplete = false;
    QString m_errorText;
};

} // namespace vantelo
