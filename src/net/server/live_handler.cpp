#include "net/server/live_handler.h"

#include "net/server/content_type.h"
#include "net/server/http_status.h"
#include "net/server/http_stream.h"
#include "net/server/live_page.h"
#include "net/server/request_path.h"
#include "os/file_beneath.h"
#include "os/file_handle.h"

#include <QDateTime>

#include <utility>
#include <vector>

namespace vantelo {

namespace {

constexpr qint64 DEFAULT_REFRESH_MS = 3000;

// The names the handler answers itself, as decodeRequestPath gives them.
const QByteArray LIVE_NAME = QByteArrayLiteral("live");
const QByteArray EVENTS_NAME = QByteArrayLiteral("events");
const QByteArray PICTURE_NAME = QByteArrayLiteral("slide.jpg");
const QByteArray FULL_NAME = QByteArrayLiteral("full.jpg");
// Shared by every viewer record that notes it, never copied.
const QByteArray LIVE_PAGE_PATH = QByteArrayLiteral("/live");
const QByteArray PICTURE_PATH = QByteArrayLiteral("/slide.jpg");
const QByteArray FULL_PATH = QByteArrayLiteral("/full.jpg");

// A comment line: the reader and every proxy on the way see the stream alive, the page
// sees nothing.
const QByteArray HEARTBEAT = QByteArrayLiteral(":\n\n");

// Neither a browser nor a proxy keeps either: both change with every picture. nginx would
// otherwise hold the events back in its buffer.
constexpr QByteArrayView PAGE_LINES = "Cache-Control: no-cache\r\n";
constexpr QByteArrayView EVENTS_LINES = "Cache-Control: no-cache\r\nX-Accel-Buffering: no\r\n";

void notePicture(ViewerRecord &viewer, const HttpAnswer &answer, const QByteArray &path, qint64 generation)
{
    if (answer.status != http_status::OK && answer.status != http_status::PARTIAL_CONTENT
        && answer.status != http_status::NOT_MODIFIED)
        return;
    viewer.picture = path;
    viewer.pictureGeneration = generation;
    viewer.pictureModifiedMs = answer.modifiedMs;
}

} // namespace

QByteArray liveEvent(qint64 generation)
{
    const QByteArray number = QByteArray::number(generation);
    return "id: " + number + "\ndata: " + number + "\n\n";
}

LiveHandler::LiveHandler(std::shared_ptr<IRequestHandler> next)
    : m_next(std::move(next)), m_page(livePage(DEFAULT_REFRESH_MS))
{
    m_held.contentType = contentTypeFor(PICTURE_NAME);
}

LiveHandler::~LiveHandler()
{
    // Connections hold the handler while they stream, so none is left here but in a
    // program that ends: nothing may call back into a handler that is going.
    for (auto &[key, stream] : m_streams)
        stream->onEnded = nullptr;
}

void LiveHandler::setRefreshMs(qint64 refreshMs)
{
    m_page = livePage(refreshMs > 0 ? refreshMs : DEFAULT_REFRESH_MS);
}

void LiveHandler::publish(LivePicture picture)
{
    m_picture = std::move(picture);
    m_held.bytes = m_picture.bytes;
    m_held.modifiedSeconds = m_picture.modifiedSeconds;
    m_held.modifiedNanoseconds = m_picture.modifiedNanoseconds;
    // Answers still being sent keep the one before open until they are done.
    m_held.copy.reset();
    if (m_held.bytes.size() > LARGEST_ANSWER_FROM_MEMORY) {
        FileHandle copy = fileHoldingBytes(m_held.bytes);
        if (copy.isOpen())
            m_held.copy = std::make_shared<const FileHandle>(std::move(copy));
    }
    const QByteArray event = liveEvent(m_picture.generation);
    // A reader too slow to take the event is closed by its send, which takes it out of
    // m_streams: the streams are walked from a copy.
    std::vector<std::shared_ptr<HttpStream>> streams;
    streams.reserve(m_streams.size());
    for (const auto &[key, stream] : m_streams)
        streams.push_back(stream);
    for (const auto &stream : streams)
        stream->send(event);
}

HttpAnswer LiveHandler::answer(const HttpRequest &request, RequestContext &context)
{
    if (request.method == HTTP_POST)
        return m_next->answer(request, context);
    const RequestPath path = decodeRequestPath(request.target);
    if (path.status != RequestPath::Status::Ok)
        return m_next->answer(request, context);
    if (path.relative == LIVE_NAME) {
        context.viewer.lastRequestMs = QDateTime::currentMSecsSinceEpoch();
        if (!request.isHead())
            context.viewer.page = LIVE_PAGE_PATH;
        return answerBytes("text/html; charset=utf-8", m_page, context.line, request.isHead(), PAGE_LINES);
    }
    if (path.relative == EVENTS_NAME)
        return answerEvents(request, context);
    // Before the first picture the folder holds none of this run's: the files answer.
    if (m_picture.generation <= 0)
        return m_next->answer(request, context);
    if (path.relative == PICTURE_NAME)
        return answerPicture(request, context, path.decoded);
    if (path.relative == FULL_NAME)
        return answerFull(request, context, path.decoded);
    return m_next->answer(request, context);
}

HttpAnswer LiveHandler::answerEvents(const HttpRequest &request, RequestContext &context)
{
    context.viewer.lastRequestMs = QDateTime::currentMSecsSinceEpoch();
    auto stream = std::make_shared<HttpStream>();
    stream->heartbeat = HEARTBEAT;
    if (!request.isHead()) {
        context.viewer.page = LIVE_PAGE_PATH;
        // A viewer who comes late learns at once which picture is the current one.
        QByteArray first = "retry: " + QByteArray::number(RETRY_MS) + "\n\n";
        if (m_picture.generation > 0)
            first += liveEvent(m_picture.generation);
        stream->send(first);
        const HttpStream *key = stream.get();
        stream->onEnded = [this, key] { m_streams.erase(key); };
        m_streams.emplace(key, stream);
    }
    return answerStream("text/event-stream", std::move(stream), request.isHead(), context.line, EVENTS_LINES);
}

HttpAnswer LiveHandler::answerPicture(const HttpRequest &request, RequestContext &context, const QByteArray &path)
{
    context.viewer.lastRequestMs = QDateTime::currentMSecsSinceEpoch();
    HttpAnswer answer = answerHeldFile(request, m_held, context.line);
    notePicture(context.viewer, answer, path == PICTURE_PATH ? PICTURE_PATH : path, m_picture.generation);
    return answer;
}

HttpAnswer LiveHandler::answerFull(const HttpRequest &request, RequestContext &context, const QByteArray &path)
{
    context.viewer.lastRequestMs = QDateTime::currentMSecsSinceEpoch();
    FileBeneath source;
    if (!m_picture.fullSource.isEmpty())
        source = openFileForReading(m_picture.fullSource);
    if (source.status != FileBeneath::Status::Opened || !source.facts.regular)
        return answerStatus(http_status::NOT_FOUND, context.line, request.isHead(), path);
    HttpAnswer answer = answerOpenFile(request, std::move(source.file), source.facts,
                                       contentTypeFor(m_picture.fullSource), context.line);
    notePicture(context.viewer, answer, path == FULL_PATH ? FULL_PATH : path, m_picture.generation);
    return answer;
}

} // namespace vantelo
