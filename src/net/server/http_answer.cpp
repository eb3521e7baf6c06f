#include "net/server/http_answer.h"

#include "net/server/byte_range.h"
#include "net/server/content_type.h"
#include "net/server/http_date.h"
#include "net/server/request_path.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <iterator>

namespace vantelo {

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Requested Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Unimplemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

// A date as header text, remembered for the next call with the same second: every answer
// has the current one, and viewers fetch the same few files over and over.
class DateText final {
public:
    const QByteArray &of(qint64 seconds)
    {
        if (seconds != m_seconds || m_text.isEmpty()) {
            m_seconds = seconds;
            m_text = formatHttpDate(seconds);
        }
        return m_text;
    }

private:
    qint64 m_seconds = 0;
    QByteArray m_text;
};

const QByteArray &currentDate()
{
    static DateText date;
    return date.of(std::time(nullptr));
}

const QByteArray &lastModifiedText(qint64 seconds)
{
    static DateText date;
    return date.of(seconds);
}

// The status line and header lines of an answer, written in place. One is made for every
// request, and a QByteArray grown piece by piece spends more on each piece than on copying it.
class Head final {
public:
    // Starts with the status line and the Date line.
    explicit Head(int status)
    {
        m_text.resize(INITIAL_SIZE);
        *this << "HTTP/1.1 " << status << " " << reasonPhrase(status) << "\r\nDate: " << currentDate() << "\r\n";
    }

    Head &operator<<(QByteArrayView part)
    {
        if (part.isEmpty())
            return *this;
        if (m_size + part.size() > m_text.size())
            m_text.resize(std::max(2 * m_text.size(), m_size + part.size()));
        std::memcpy(m_text.data() + m_size, part.data(), size_t(part.size()));
        m_size += part.size();
        return *this;
    }
    Head &operator<<(const char *part) { return *this << QByteArrayView(part); }
    Head &operator<<(const QByteArray &part) { return *this << QByteArrayView(part); }
    Head &operator<<(qint64 number)
    {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
        return *this << QByteArrayView(digits, end - digits);
    }
    Head &operator<<(int number) { return *this << qint64(number); }

    // Adds the Connection line and the blank line that ends the header.
    QByteArray finish(ConnectionLine line)
    {
        if (line == ConnectionLine::Close)
            *this << "Connection: close\r\n";
        else if (line == ConnectionLine::KeepAlive)
            *this << "Connection: keep-alive\r\n";
        *this << "\r\n";
        m_text.truncate(m_size);
        return std::move(m_text);
    }

private:
    static constexpr qsizetype INITIAL_SIZE = 320;
    QByteArray m_text;
    qsizetype m_size = 0;
};

QByteArray statusPage(int status, const QByteArray &path)
{
    QByteArray text;
    switch (status) {
    case 404:
        text = "The requested URL <code>"
            + QString::fromUtf8(path).toHtmlEscaped().toUtf8() + "</code> was not found on this server.";
        break;
    case 403: text = "You may not fetch this URL."; break;
    case 416: text = "The requested range lies outside the file."; break;
    case 431: text = "The request header is too large."; break;
    case 501: text = "The request method is not implemented."; break;
    case 503: text = "The server is too busy to answer now."; break;
    case 505: text = "Only HTTP/1.0 and HTTP/1.1 are served."; break;
    default: text = "The request could not be understood."; break;
    }
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + reasonPhrase(status)
        + "</h1><p>" + text + "</p></body></html>\n";
}

// The copy the client holds is current when its date is not earlier than the file's
// modification time less one second.
bool notModifiedSince(const QByteArray &ifModifiedSince, const QByteArray &lastModified, const FileFacts &file)
{
    // Browsers send back the Last-Modified they were given: that text is the file's own
    // second, and reading a date costs more than the rest of the answer.
    if (ifModifiedSince == lastModified)
        return true;
    const auto since = parseHttpDate(ifModifiedSince);
    return since
        && (*since + 1 > file.modifiedSeconds || (*since + 1 == file.modifiedSeconds && file.modifiedNanoseconds == 0));
}

} // namespace

HttpAnswer answerStatus(int status, ConnectionLine line, bool headOnly, const QByteArray &path,
                        QByteArrayView extraLines)
{
    HttpAnswer answer;
    answer.status = status;
    answer.close = line == ConnectionLine::Close;
    const QByteArray page = statusPage(status, path);
    answer.head = (Head(status) << "Content-Type: text/html; charset=utf-8\r\nContent-Length: " << page.size()
                   << "\r\n" << extraLines).finish(line);
    if (!headOnly)
        answer.body = page;
    return answer;
}

HttpAnswer answerRequest(const HttpRequest &request, const DocumentFolder &folder, ConnectionLine line)
{
    const RequestPath path = decodeRequestPath(request.target);
    if (request.method == HTTP_POST)
        return answerStatus(404, line, false, path.status == RequestPath::Status::Ok ? path.decoded : request.target);
    if (path.status == RequestPath::Status::BadRequest)
        return answerStatus(400, ConnectionLine::Close, request.isHead());
    if (path.status == RequestPath::Status::Outside)
        return answerStatus(403, line, request.isHead());

    Document doc = openDocument(folder, path.relative);
    if (doc.status != 200)
        return answerStatus(doc.status, line, request.isHead(), path.decoded);

    const QByteArray &lastModified = lastModifiedText(doc.facts.modifiedSeconds);
    HttpAnswer answer;
    answer.close = line == ConnectionLine::Close;
    if (!request.ifModifiedSince.isEmpty() && notModifiedSince(request.ifModifiedSince, lastModified, doc.facts)) {
        answer.status = 304;
        answer.head = (Head(304) << "Last-Modified: " << lastModified << "\r\n").finish(line);
        return answer;
    }

    const qint64 size = doc.facts.size;
    ByteRange range;
    // A client that resumes a copy of an older file must get the new one whole.
    if (!request.range.isEmpty() && (request.ifRange.isEmpty() || request.ifRange.trimmed() == lastModified))
        range = parseByteRange(request.range, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable)
        return answerStatus(416, line, request.isHead(), {}, "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");

    answer.status = range.kind == ByteRange::Kind::Part ? 206 : 200;
    answer.offset = range.kind == ByteRange::Kind::Part ? range.first : 0;
    answer.length = range.kind == ByteRange::Kind::Part ? range.last - range.first + 1 : size;
    Head head(answer.status);
    head << "Content-Type: " << contentTypeFor(doc.name) << "\r\nContent-Length: " << answer.length;
    if (answer.status == 206)
        head << "\r\nContent-Range: bytes " << range.first << "-" << range.last << "/" << size;
    head << "\r\nAccept-Ranges: bytes\r\nLast-Modified: " << lastModified << "\r\n";
    answer.head = head.finish(line);
    if (!request.isHead() && answer.length > 0)
        answer.file = std::move(doc.file);
    else
        answer.length = 0;
    return answer;
}

} // namespace vantelo
