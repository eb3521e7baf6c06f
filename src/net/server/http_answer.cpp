/*
 * Turns a request into an HttpAnswer: a finished head, plus a body, a file part or a stream for
 * the connection to send. A folder request passes from the path checks through openDocument and
 * answerOpenFile to answerResource, which settles 304, 416, 206 or 200; held bytes join at that
 * last step. Each head is built by Head, so its Connection line and the answer's close flag come
 * from the same ConnectionLine. The two date caches are shared without a lock, so these functions
 * must be called from one thread.
 */
#include "net/server/http_answer.h"

#include "net/server/byte_range.h"
#include "net/server/content_type.h"
#include "net/server/http_date.h"
#include "net/server/http_status.h"
#include "net/server/request_path.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <iterator>

namespace vantelo {

namespace {

// A date as header text, remembered for the next call with the same second: every answer
// has the current one, and viewers fetch the same few files over and over.
class DateText final {
public:
    // The reference holds until the next call with another second, which rewrites the text in
    // place.
    const QByteArray &of(qint64 seconds)
    {
        // The empty text marks a cache not yet filled: without that test a first call for second 0
        // would match the initial m_seconds and return nothing.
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
    // Kept apart from the cache of currentDate: answerResource still holds this reference while
    // Head asks for the current date, and a shared cache would overwrite the text under it.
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
        // The buffer is sized, not just reserved, so that parts can be copied straight into it.
        // m_size counts the bytes written; what lies beyond it is meaningless until finish cuts it
        // off.
        m_text.resize(INITIAL_SIZE);
        *this << "HTTP/1.1 " << status << " " << http_status::reasonPhrase(status) << "\r\nDate: " << currentDate() << "\r\n";
    }

    Head &operator<<(QByteArrayView part)
    {
        // An empty view, such as the default extraLines, may have a null pointer, which memcpy
        // must not be given even for zero bytes.
        if (part.isEmpty())
            return *this;
        // Doubles, or grows to the exact need if that is more: with 310 of 320 bytes used, a part
        // of 50 gives 640 and a part of 500 gives 810. A part must not point into m_text, which
        // may move here.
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
        // The longest qint64 takes 20 characters with its sign, so to_chars cannot run out of
        // room.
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
        // The text is moved out, so a Head can be finished once and not written to afterwards.
        return std::move(m_text);
    }

private:
    static constexpr qsizetype INITIAL_SIZE = 320;
    QByteArray m_text;
    qsizetype m_size = 0;
};

// The copy the client holds is current when its date is not earlier than the file's
// modification time less one second.
bool notModifiedSince(const QByteArray &ifModifiedSince, const QByteArray &lastModified, const ResourceFacts &facts)
{
    // Browsers send back the Last-Modified they were given: that text is the file's own
    // second, and reading a date costs more than the rest of the answer.
    if (ifModifiedSince == lastModified)
        return true;
    // For a file changed at 100.5 s, a client date of 100 is current (101 > 100) but 99 is not, as
    // the half second is left over; had the file changed at exactly 100 s, 99 would do. A date
    // that cannot be read counts as not current, and the answer goes on as if none had been sent.
    const auto since = parseHttpDate(ifModifiedSince);
    return since
        && (*since + 1 > facts.modifiedSeconds || (*since + 1 == facts.modifiedSeconds && facts.modifiedNanoseconds == 0));
}

} // namespace

HttpAnswer answerStatus(int status, ConnectionLine line, bool headOnly, const QByteArray &path,
                        QByteArrayView extraLines)
{
    HttpAnswer answer;
    answer.status = status;
    // The connection acts on this flag while the client reads the header line, so both must follow
    // from line.
    answer.close = line == ConnectionLine::Close;
    const QByteArray page = http_status::statusPage(status, path);
    // The page is made for HEAD too, since Content-Length must tell what GET would get.
    answer.head = (Head(status) << "Content-Type: text/html; charset=utf-8\r\nContent-Length: " << page.size()
                   << "\r\n" << extraLines).finish(line);
    if (!headOnly)
        answer.body = page;
    return answer;
}

HttpAnswer answerRequest(const HttpRequest &request, const DocumentFolder &folder, ConnectionLine line)
{
    return answerRequest(request, decodeRequestPath(request.target), folder, line);
}

HttpAnswer answerRequest(const HttpRequest &request, const RequestPath &path, const DocumentFolder &folder,
                         ConnectionLine line)
{
    // Settled before the path's status is looked at, so a POST never opens a file. A target that
    // did not decode is named as it was sent.
    if (request.method == HTTP_POST)
        return answerStatus(http_status::NOT_FOUND, line, false, path.status == RequestPath::Status::Ok ? path.decoded : request.target);
    // Closes whatever line asks for, unlike the 403 below, which leaves the connection as it was.
    if (path.status == RequestPath::Status::BadRequest)
        return answerStatus(http_status::BAD_REQUEST, ConnectionLine::Close, request.isHead());
    if (path.status == RequestPath::Status::Outside)
        return answerStatus(http_status::FORBIDDEN, line, request.isHead());

    Document doc = openDocument(folder, path.relative);
    if (doc.status != http_status::OK)
        return answerStatus(doc.status, line, request.isHead(), path.decoded);
    // doc.name is the path last opened, so a folder "a" answered by "a/index.html" gets the type
    // of the latter. The temporary type text lives until the call returns, by which time it has
    // been copied into the head.
    return answerOpenFile(request, std::move(doc.file), doc.facts, contentTypeFor(doc.name), line);
}

HttpAnswer answerOpenFile(const HttpRequest &request, FileHandle &&file, const FileFacts &facts,
                          QByteArrayView contentType, ConnectionLine line)
{
    HttpAnswer answer =
        answerResource(request, {facts.size, facts.modifiedSeconds, facts.modifiedNanoseconds, contentType}, line);
    // Length is 0 for 304, 416, HEAD and an empty file; the handle then stays with the caller's
    // object.
    if (answer.length > 0)
        answer.file = std::move(file);
    return answer;
}

HttpAnswer answerResource(const HttpRequest &request, const ResourceFacts &facts, ConnectionLine line)
{
    const QByteArray &lastModified = lastModifiedText(facts.modifiedSeconds);
    HttpAnswer answer;
    answer.close = line == ConnectionLine::Close;
    // Set before the 304 return, because the viewer record takes the picture's time from that
    // answer too. 5 s and 250000000 ns give 5250.
    answer.modifiedMs = facts.modifiedSeconds * 1000 + facts.modifiedNanoseconds / 1000000;
    // Tested before the range: a client whose copy is current gets 304 even when it asks for a
    // part.
    if (!request.ifModifiedSince.isEmpty() && notModifiedSince(request.ifModifiedSince, lastModified, facts)) {
        answer.status = http_status::NOT_MODIFIED;
        answer.head = (Head(http_status::NOT_MODIFIED) << "Last-Modified: " << lastModified << "\r\n").finish(line);
        return answer;
    }

    const qint64 size = facts.size;
    // Stays at its default, which leads to the whole file, when no range is asked or If-Range
    // differs from our Last-Modified text. The two are compared as text, so the same moment
    // written otherwise also gets the whole file.
    ByteRange range;
    // A client that resumes a copy of an older file must get the new one whole.
    if (!request.range.isEmpty() && (request.ifRange.isEmpty() || request.ifRange.trimmed() == lastModified))
        range = parseByteRange(request.range, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable)
        return answerStatus(http_status::RANGE_NOT_SATISFIABLE, line, request.isHead(), {}, "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");

    answer.status = range.kind == ByteRange::Kind::Part ? http_status::PARTIAL_CONTENT : http_status::OK;
    answer.offset = range.kind == ByteRange::Kind::Part ? range.first : 0;
    // Both ends of a range are included: 100 to 199 of 1000 bytes gives offset 100, length 100 and
    // "bytes 100-199/1000".
    answer.length = range.kind == ByteRange::Kind::Part ? range.last - range.first + 1 : size;
    Head head(answer.status);
    head << "Content-Type: " << facts.contentType << "\r\nContent-Length: " << answer.length;
    if (answer.status == http_status::PARTIAL_CONTENT)
        head << "\r\nContent-Range: bytes " << range.first << "-" << range.last << "/" << size;
    head << "\r\nAccept-Ranges: bytes\r\nLast-Modified: " << lastModified << "\r\n";
    answer.head = head.finish(line);
    // Cleared only after the head is written, so that HEAD reports the length GET would have.
    if (request.isHead())
        answer.length = 0;
    return answer;
}

HttpAnswer answerHeldFile(const HttpRequest &request, const HeldFile &file, ConnectionLine line)
{
    HttpAnswer answer = answerResource(
        request, {file.bytes.size(), file.modifiedSeconds, file.modifiedNanoseconds, file.contentType}, line);
    // The part to be sent decides, not the whole picture: a short range of a large one still goes
    // from memory, as does a part of exactly the limit. On this way offset and length stay set,
    // since they tell what to send of the copy.
    if (answer.length > LARGEST_ANSWER_FROM_MEMORY && file.copy) {
        answer.heldFile = file.copy;
        return answer;
    }
    // The whole picture is shared with every answer that sends it, never copied.
    if (answer.length > 0)
        answer.body = answer.length == file.bytes.size() ? file.bytes : file.bytes.mid(answer.offset, answer.length);
    // The body is already cut to the range and no file goes with it, so no file part may remain
    // described.
    answer.offset = 0;
    answer.length = 0;
    return answer;
}

HttpAnswer answerRefusal(HttpRequestParser::Status refusal)
{
    // The last three cases end in 400. No complete request is at hand to say whether it was HEAD,
    // so the page is always sent.
    switch (refusal) {
    case HttpRequestParser::Status::UnknownMethod:
        return answerStatus(http_status::NOT_IMPLEMENTED, ConnectionLine::Close, false);
    case HttpRequestParser::Status::HeaderTooLarge:
        return answerStatus(http_status::HEADER_TOO_LARGE, ConnectionLine::Close, false);
    case HttpRequestParser::Status::VersionNotSupported:
        return answerStatus(http_status::VERSION_NOT_SUPPORTED, ConnectionLine::Close, false);
    case HttpRequestParser::Status::BadRequest:
    case HttpRequestParser::Status::Incomplete:
    case HttpRequestParser::Status::Complete:
        break;
    }
    return answerStatus(http_status::BAD_REQUEST, ConnectionLine::Close, false);
}

HttpAnswer answerUnavailable(const HttpRequest &request)
{
    return answerStatus(http_status::SERVICE_UNAVAILABLE, ConnectionLine::Close, request.isHead());
}

HttpAnswer answerBytes(QByteArrayView contentType, QByteArray body, ConnectionLine line, bool headOnly,
                       QByteArrayView extraLines)
{
    return answerBytes(http_status::OK, contentType, std::move(body), line, headOnly, extraLines);
}

HttpAnswer answerBytes(int status, QByteArrayView contentType, QByteArray body, ConnectionLine line, bool headOnly,
                       QByteArrayView extraLines)
{
    HttpAnswer answer;
    answer.status = status;
    answer.close = line == ConnectionLine::Close;
    // Must come before the body is moved away below, as it reads the body's size.
    answer.head = (Head(status) << "Content-Type: " << contentType << "\r\nContent-Length: "
                   << qint64(body.size()) << "\r\n" << extraLines).finish(line);
    if (!headOnly)
        answer.body = std::move(body);
    return answer;
}

void addHeaderLines(HttpAnswer &answer, QByteArrayView lines)
{
    if (lines.isEmpty() || !answer.head.endsWith("\r\n\r\n"))
        return;
    // The head ends with the last line's "\r\n" and then the blank line's; going in before the
    // final two bytes puts the new lines between them.
    answer.head.insert(answer.head.size() - 2, lines);
}

HttpAnswer answerStream(QByteArrayView contentType, std::shared_ptr<HttpStream> stream, bool headOnly,
                        ConnectionLine line, QByteArrayView extraLines)
{
    HttpAnswer answer;
    answer.status = http_status::OK;
    // Without a length the body ends with the connection.
    if (!headOnly) {
        // Changed before the flag and the head are made from it, so both say close. HEAD keeps the
        // caller's line and carries no stream, so its connection may go on to further requests.
        line = ConnectionLine::Close;
        answer.stream = std::move(stream);
    }
    answer.close = line == ConnectionLine::Close;
    answer.head = (Head(http_status::OK) << "Content-Type: " << contentType << "\r\n" << extraLines).finish(line);
    return answer;
}

} // namespace vantelo
