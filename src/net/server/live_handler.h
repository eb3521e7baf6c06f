#pragma once

// The live page and what it needs, in front of another handler (the files): "/live", the
// page that shows each new picture the moment it is published; "/events", the event stream
// that tells the page of it; "/slide.jpg" from memory; "/full.jpg", the picture the slide was
// made from, at its own resolution. None of them is a file in the folder. The rest, and
// everything before the first picture, goes to the handler it wraps.

#include "net/server/request_handler.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <unordered_map>

namespace vantelo {

class HttpStream;

// One published picture, as the program tells it.
struct LivePicture {
    qint64 generation = 0;            // the publisher's number for it, from 1
    QByteArray bytes;                 // slide.jpg as it was written
    qint64 modifiedSeconds = 0;       // slide.jpg's modification time in the folder
    long modifiedNanoseconds = 0;
    QByteArray fullSource;            // the file it was made from (a local path); empty: none
};

class LiveHandler final : public IRequestHandler {
public:
    explicit LiveHandler(std::shared_ptr<IRequestHandler> next);
    ~LiveHandler() override;
    Q_DISABLE_COPY_MOVE(LiveHandler)

    HttpAnswer answer(const HttpRequest &request, RequestContext &context) override;

    // A new picture has landed: slide.jpg is answered with it from now on, and every open
    // event stream is told its generation.
    void publish(LivePicture picture);
    // How often the page reloads the picture by itself while the events are away.
    void setRefreshMs(qint64 refreshMs);

    qint64 generation() const { return m_picture.generation; }
    int streamCount() const { return int(m_streams.size()); }

    // Sent first on each event stream: how long a browser waits before it reconnects.
    static constexpr int RETRY_MS = 2000;

private:
    HttpAnswer answerEvents(const HttpRequest &request, RequestContext &context);
    HttpAnswer answerPicture(const HttpRequest &request, RequestContext &context, const QByteArray &path);
    HttpAnswer answerFull(const HttpRequest &request, RequestContext &context, const QByteArray &path);

    std::shared_ptr<IRequestHandler> m_next;
    LivePicture m_picture;
    HeldFile m_held;                  // slide.jpg, once the first picture has landed
    QByteArray m_page;                // the live page at the current refresh period
    std::unordered_map<const HttpStream *, std::shared_ptr<HttpStream>> m_streams;
};

// The event that tells a page of generation: its id and its data are the number.
QByteArray liveEvent(qint64 generation);

} // namespace vantelo
