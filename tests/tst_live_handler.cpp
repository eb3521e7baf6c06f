// The live page's handler: slide.jpg from memory answered exactly as the file would be, the
// source picture at full resolution, the event stream (late joiners, each publish, whatever
// the request says), and the page itself.

#include "net/server/http_server.h"
#include "net/server/live_handler.h"
#include "os/file_beneath.h"
#include "support/raw_http.h"
#include "support/served_site.h"

#include <QFile>
#include <QtTest>

#include <memory>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// A server over the test site with the live handler in front of its files.
struct LiveServer {
    THttpServer server;
    // Shared with the server, so a test can publish pictures and count streams on the very handler
    // that answers the requests.
    std::shared_ptr<LiveHandler> live;

    // The order matters: the LiveHandler wraps the handler the server has after configure() and
    // leaves to it what it does not answer itself. Start() comes last, so no request is taken
    // before the live handler is in place.
    explicit LiveServer(const ServedSite &site)
    {
        site.configure(server);
        live = std::make_shared<LiveHandler>(server.handler());
        server.setHandler(live);
        server.Start();
    }
    quint16 port() const { return server.boundPort(); }
};

// The picture the live handler is told of, as the program tells it: the bytes and the time
// of the file in the folder.
LivePicture pictureOf(const QString &file, qint64 generation, const QString &fullSource = {})
{
    // The time comes from this open and the bytes from a second one below, so the file must not
    // change in between.
    const FileBeneath opened = openFileForReading(QFile::encodeName(file));
    QFile read(file);
    read.open(QIODevice::ReadOnly);
    // The time goes over in two parts, whole seconds and nanoseconds. Without a fullSource the
    // path is empty, and /full.jpg then has nothing to send and answers 404.
    return {generation, read.readAll(), opened.facts.modifiedSeconds, opened.facts.modifiedNanoseconds,
            QFile::encodeName(fullSource)};
}

// What of two answers must agree: everything but the Date line.
QByteArray withoutDate(const RawResponse &response)
{
    // Status line, headers and body are joined into one text, so a single comparison covers them.
    // The Date line has to go because two answers fetched one after the other may fall in
    // different seconds.
    QByteArray text = response.statusLine + '\n';
    for (const auto &[name, value] : response.headers) {
        if (name != "date")
            text += name + ": " + value + '\n';
    }
    return text + '\n' + response.body;
}

// Polls until the text has arrived, or returns false at the timeout. New bytes are added to the
// caller's buffer, so text split over several reads is still found, and a later call on the same
// buffer searches the earlier bytes too.
bool receivedContains(RawHttpClient &client, QByteArray &received, const QByteArray &what, int timeoutMs = 5000)
{
    return QTest::qWaitFor([&] {
        received += client.takeReceived();
        return received.contains(what);
    }, timeoutMs);
}

// The length matters to the range rows: from byte 49990 ten bytes are left, and byte 60000 is past
// the end.
const QByteArray FULL_SOURCE = patterned(50000, 'F');

} // namespace

// The tests share one site folder, and each builds its own server over it. The test that replaces
// slide.jpg puts ServedSite::SLIDE back at its end, because a later one compares with those bytes.
class TestLiveHandler final : public QObject {
    Q_OBJECT

    ServedSite m_site;
    // slide.jpg's time, whatever its bytes.
    QDateTime m_slideTime = QDateTime::currentDateTimeUtc().addSecs(-30);

    // Writing gives the file a new time, so the time is set again after the bytes. The data rows
    // take Last-Modified once, before the first of them runs; with another time the expected 304
    // would become a 200.
    bool writeSlide(const QByteArray &bytes)
    {
        return m_site.write(QStringLiteral("slide.jpg"), bytes) && m_site.setModified(QStringLiteral("slide.jpg"), m_slideTime);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.make());
        QVERIFY(writeSlide(ServedSite::SLIDE));
        // Lies outside the served root, so it is reached through the path given to publish() and
        // not as a file of the site.
        QFile full(m_site.outside() + QStringLiteral("/Slide7.jpg"));
        QVERIFY(full.open(QIODevice::WriteOnly) && full.write(FULL_SOURCE) == FULL_SOURCE.size());
    }

    // The picture from memory is answered exactly as the file in the folder is, whatever
    // the request asks.
    void pictureFromMemoryAsTheFile_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("head");
        QTest::addColumn<int>("status");

        // An HTTP date has whole seconds only, so a fraction in the file's time is dropped here.
        // The rows that send it back need a comparison in whole seconds.
        const QByteArray lastModified = QFileInfo(m_site.root() + QStringLiteral("/slide.jpg"))
                                            .lastModified().toUTC().toString(u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
        const auto get = [](const QByteArray &target, const QByteArray &extra = {}) { return getRequest(target, extra); };
        QTest::newRow("plain") << get("/slide.jpg") << false << 200;
        // The test publishes generation 1. This row and the next four show that the query does not
        // choose the picture: old, broken, repeated or too large for 64 bits, the number changes
        // nothing.
        QTest::newRow("its generation") << get("/slide.jpg?g=1") << false << 200;
        QTest::newRow("an old generation") << get("/slide.jpg?g=0") << false << 200;
        QTest::newRow("garbage generation") << get("/slide.jpg?g=%zz%00;DROP") << false << 200;
        QTest::newRow("huge generation") << get("/slide.jpg?g=99999999999999999999999999") << false << 200;
        QTest::newRow("several generations") << get("/slide.jpg?g=1&g=2&g") << false << 200;
        // %73 is the escape of s, so the name has to be compared after decoding.
        QTest::newRow("escaped name") << get("/%73lide.jpg") << false << 200;
        QTest::newRow("HEAD") << QByteArray("HEAD /slide.jpg?g=1 HTTP/1.1\r\nHost: x\r\n\r\n") << true << 200;
        QTest::newRow("range") << get("/slide.jpg?g=1", "Range: bytes=100-199\r\n") << false << 206;
        QTest::newRow("suffix range") << get("/slide.jpg", "Range: bytes=-10\r\n") << false << 206;
        QTest::newRow("open range") << get("/slide.jpg", "Range: bytes=2990-\r\n") << false << 206;
        QTest::newRow("large range") << get("/slide.jpg", "Range: bytes=1-\r\n") << false << 206;
        // 400000 lies past the end even of the larger picture, which has 3000 + 300 * 1024 =
        // 310200 bytes, so there is nothing to send for either.
        QTest::newRow("range past the end") << get("/slide.jpg", "Range: bytes=400000-400001\r\n") << false << 416;
        // A range that cannot be read is ignored and the whole picture is sent. The same goes for
        // several ranges at once in the next row.
        QTest::newRow("malformed range") << get("/slide.jpg", "Range: bytes=z-\r\n") << false << 200;
        QTest::newRow("several ranges") << get("/slide.jpg", "Range: bytes=0-1,5-6\r\n") << false << 200;
        QTest::newRow("HEAD of a range") << QByteArray("HEAD /slide.jpg HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n") << true << 206;
        // If-Range asks for the part only if the copy is still the same. The date of 2001 does not
        // match, so the whole picture comes; the next row sends the slide's own date and gets ten
        // bytes.
        QTest::newRow("range of an older copy") << get("/slide.jpg", "Range: bytes=0-9\r\nIf-Range: Mon, 01 Jan 2001 00:00:00 GMT\r\n") << false << 200;
        QTest::newRow("range of this copy") << get("/slide.jpg", "Range: bytes=0-9\r\nIf-Range: " + lastModified + "\r\n") << false << 206;
        QTest::newRow("its own Last-Modified") << get("/slide.jpg?g=1", "If-Modified-Since: " + lastModified + "\r\n") << false << 304;
        QTest::newRow("a later date") << get("/slide.jpg", "If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n") << false << 304;
        QTest::newRow("an earlier date") << get("/slide.jpg", "If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT\r\n") << false << 200;
        QTest::newRow("a date in another form") << get("/slide.jpg", "If-Modified-Since: Friday, 01-Jan-99 00:00:00 GMT\r\n") << false << 200;
        QTest::newRow("garbage date") << get("/slide.jpg", "If-Modified-Since: yesterday-ish\r\n") << false << 200;
        QTest::newRow("HTTP/1.0") << QByteArray("GET /slide.jpg HTTP/1.0\r\n\r\n") << false << 200;
    }
    // Sends one request to two servers over the same folder, one with only the files and one with
    // the live handler in front, and requires the same answer from both.
    void pictureFromMemoryAsTheFile()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, head);
        QFETCH(int, status);
        THttpServer files;
        m_site.configure(files);
        files.Start();
        // A small picture goes out from memory with its head, a large one from a file of
        // its own in memory.
        for (const QByteArray &picture : {ServedSite::SLIDE, patterned(3000 + 300 * 1024, 'L')}) {
            // Written before pictureOf() reads it, so folder and memory hold the same bytes and
            // time. The plain server stays up across both pictures and has to notice the new file.
            QVERIFY(writeSlide(picture));
            LiveServer live(m_site);
            live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), 1));

            const auto fromFile = fetchOnce(files.boundPort(), request, head);
            const auto fromMemory = fetchOnce(live.port(), request, head);
            QVERIFY(fromFile);
            QVERIFY(fromMemory);
            // Checked on its own, because two answers that are wrong in the same way would still
            // be equal.
            QCOMPARE(fromMemory->status, status);
            QVERIFY(withoutDate(*fromMemory) == withoutDate(*fromFile));
        }
        QVERIFY(writeSlide(ServedSite::SLIDE));
    }

    void pictureFromMemoryIsWhatWasPublished()
    {
        LiveServer live(m_site);
        const QByteArray published = patterned(200 * 1024, 'p');
        // 1700000000 seconds after the start of 1970 is 14 November 2023, 22:13:20 GMT, which the
        // Last-Modified header below has to say. Neither the bytes nor the time are those of
        // slide.jpg in the folder, so an answer taken from the file would show.
        live.live->publish({5, published, 1700000000, 0, {}});
        const auto whole = fetchOnce(live.port(), getRequest("/slide.jpg?g=5"));
        QVERIFY(whole);
        QCOMPARE(whole->status, 200);
        QVERIFY(whole->body == published);
        QCOMPARE(whole->header("last-modified"), QByteArray("Tue, 14 Nov 2023 22:13:20 GMT"));
        // Keep-alive: several answers from memory follow one another on one connection.
        RawHttpClient client(live.port());
        for (int i = 0; i < 3; ++i) {
            // The picture has 200 * 1024 = 204800 bytes, so from 204700 on there are 100 left. An
            // answer with a wrong length would put the next readResponse() out of step.
            client.send(getRequest("/slide.jpg", "Range: bytes=204700-\r\n"));
            const auto part = client.readResponse();
            QVERIFY(part);
            QCOMPARE(part->status, 206);
            QVERIFY(part->body == published.sliced(204700));
        }
        // Two connections were made, one by fetchOnce() and one by client, but one viewer is
        // expected. The last requests had no g, yet the viewer is noted with the published
        // generation 5.
        const auto viewers = live.server.viewers();
        QCOMPARE(viewers.size(), size_t(1));
        QCOMPARE(viewers.front().picture, QByteArray("/slide.jpg"));
        QCOMPARE(viewers.front().pictureGeneration, 5);
    }

    // Before the first picture everything is the folder's, as without the live handler.
    void beforeThePictureTheFilesAnswer_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("slide.jpg from the folder") << QByteArray("/slide.jpg?g=1") << 200;
        QTest::newRow("no full.jpg") << QByteArray("/full.jpg?g=1") << 404;
        QTest::newRow("the folder's page") << QByteArray("/") << 200;
    }
    void beforeThePictureTheFilesAnswer()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        LiveServer live(m_site);
        const auto answer = fetchOnce(live.port(), getRequest(target));
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        if (target == "/slide.jpg?g=1")
            QCOMPARE(answer->body, ServedSite::SLIDE);
    }

    void fullResolutionSource_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("head");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const QByteArray lastModified = QFileInfo(m_site.outside() + QStringLiteral("/Slide7.jpg"))
                                            .lastModified().toUTC().toString(u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
        QTest::newRow("whole") << getRequest("/full.jpg?g=3") << false << 200 << FULL_SOURCE;
        QTest::newRow("garbage generation") << getRequest("/full.jpg?g=-1x%") << false << 200 << FULL_SOURCE;
        QTest::newRow("HEAD") << QByteArray("HEAD /full.jpg?g=3 HTTP/1.1\r\nHost: x\r\n\r\n") << true << 200 << QByteArray();
        QTest::newRow("range") << getRequest("/full.jpg?g=3", "Range: bytes=49990-\r\n") << false << 206 << FULL_SOURCE.sliced(49990);
        QTest::newRow("range past the end") << getRequest("/full.jpg", "Range: bytes=60000-\r\n") << false << 416 << QByteArray();
        QTest::newRow("its own Last-Modified") << getRequest("/full.jpg", "If-Modified-Since: " + lastModified + "\r\n") << false << 304 << QByteArray();
        QTest::newRow("an earlier date") << getRequest("/full.jpg", "If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT\r\n") << false << 200 << FULL_SOURCE;
        QTest::newRow("garbage date") << getRequest("/full.jpg", "If-Modified-Since: Sun, 32 Foo 99999 25:61:61 GMT\r\n") << false << 200 << FULL_SOURCE;
    }
    // The source is opened where it lies, so ranges and dates go by its own 50000 bytes and its
    // own time, not by those of slide.jpg published with it.
    void fullResolutionSource()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, head);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        LiveServer live(m_site);
        live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), 3,
                                     m_site.outside() + QStringLiteral("/Slide7.jpg")));
        const auto answer = fetchOnce(live.port(), request, head);
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        // What a 416 carries as its body is left open, so the empty body in that row is not
        // compared.
        if (status != 416)
            QVERIFY(answer->body == body);
        if (status == 200)
            QCOMPARE(answer->header("content-type"), QByteArray("image/jpeg"));
        // It is served from where it lies: nothing is copied into the folder.
        QVERIFY(!QFile::exists(m_site.root() + QStringLiteral("/full.jpg")));
    }

    // Three ways to have nothing to send: an empty path, a path with no file, and a folder. The
    // last is the subtle one, since opening a folder for reading can succeed on Unix.
    void fullResolutionSourceGone_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("no source") << QString();
        QTest::newRow("source deleted") << m_site.outside() + QStringLiteral("/no-such-slide.jpg");
        QTest::newRow("source is a folder") << m_site.root() + QStringLiteral("/sub");
    }
    void fullResolutionSourceGone()
    {
        QFETCH(QString, source);
        LiveServer live(m_site);
        live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), 1, source));
        // HEAD must give the same status as GET, so a missing source has to be found before the
        // head goes out.
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("HEAD")}) {
            const auto answer = fetchOnce(live.port(), method + " /full.jpg?g=1 HTTP/1.1\r\nHost: x\r\n\r\n", method == "HEAD");
            QVERIFY(answer);
            QCOMPARE(answer->status, 404);
        }
    }

    // Both pictures are published before the client connects, so the stream opens with the newest
    // only and does not replay 41.
    void lateJoinerGetsTheCurrentGeneration()
    {
        LiveServer live(m_site);
        live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), 41));
        live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), 42));
        RawHttpClient client(live.port());
        client.send(getRequest("/events"));
        QByteArray received;
        // Searched in one piece: the end of the head, the retry line that sets the browser's
        // reconnect delay to 2000 ms, then the event for 42. Nothing may stand between them.
        QVERIFY(receivedContains(client, received, "\r\n\r\nretry: 2000\n\nid: 42\ndata: 42\n\n"));
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(received.contains("Content-Type: text/event-stream\r\n"));
        QVERIFY(received.contains("Cache-Control: no-cache\r\n"));
        QVERIFY(!received.contains("id: 41"));
        QCOMPARE(live.live->streamCount(), 1);
        const auto viewers = live.server.viewers();
        // The client asked only for /events, yet the viewer is listed on /live: an open stream
        // counts as the live page being watched.
        QVERIFY(viewers.front().streaming);
        QCOMPARE(viewers.front().page, QByteArray("/live"));
    }

    void eventsFollowEachPublish()
    {
        LiveServer live(m_site);
        // The shorter intervals let the comment on a quiet stream arrive within the 3 seconds
        // allowed below. LiveServer has already started the server, hence the restart. The clients
        // are made afterwards because they need the port of the new start.
        live.server.SweepIntervalMs = 100;
        live.server.HeartbeatSec = 1;
        live.server.Stop();
        live.server.Start();
        RawHttpClient first(live.port());
        RawHttpClient second(live.port());
        first.send(getRequest("/events"));
        second.send(getRequest("/events"));
        QByteArray one, two;
        // Both streams must be open before the first publish. One that opened later would be told
        // only the newest generation and miss the ones before it.
        QVERIFY(receivedContains(first, one, "retry: 2000\n\n"));
        QVERIFY(receivedContains(second, two, "retry: 2000\n\n"));
        // Before any picture a stream tells none.
        QVERIFY(!one.contains("data:"));
        for (qint64 generation : {1, 2, 3})
            live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), generation));
        const QByteArray events = "id: 1\ndata: 1\n\nid: 2\ndata: 2\n\nid: 3\ndata: 3\n\n";
        QVERIFY(receivedContains(first, one, events));
        QVERIFY(receivedContains(second, two, events));
        // Quiet, they get comments, which a page never sees.
        QVERIFY(receivedContains(first, one, events + ":\n\n", 3000));
        // A viewer who leaves is forgotten; the others go on.
        first.socket().abort();
        // The server learns of the closed connection through the event loop, so the count falls a
        // little later and has to be waited for.
        QVERIFY(QTest::qWaitFor([&] { return live.live->streamCount() == 1; }));
        live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), 4));
        QVERIFY(receivedContains(second, two, "id: 4\ndata: 4\n\n"));
        // Stopping ends the remaining stream at once on the server's side; the client sees the
        // close only after events have run.
        live.server.Stop();
        QCOMPARE(live.live->streamCount(), 0);
        QVERIFY(second.waitClosed());
    }

    // Whatever else the request says, /events is the stream (HEAD only its head).
    void eventsWhateverTheRequestSays_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("streams");
        // A stream has no length to cut and no date to compare, so a Range must not give 206 or
        // 416, and If-Modified-Since in the next row must not give 304.
        QTest::newRow("a range") << getRequest("/events", "Range: bytes=0-10\r\n") << true;
        QTest::newRow("If-Modified-Since") << getRequest("/events", "If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n") << true;
        // The id sent is ahead of the published 7; the stream still opens with 7 and does not wait
        // for a later one.
        QTest::newRow("Last-Event-ID from the future") << getRequest("/events", "Last-Event-ID: 999999\r\n") << true;
        QTest::newRow("garbage query") << getRequest("/events?g=%%%&&==") << true;
        QTest::newRow("escaped name") << getRequest("/%65vents") << true;
        QTest::newRow("HTTP/1.0") << QByteArray("GET /events HTTP/1.0\r\n\r\n") << true;
        QTest::newRow("HEAD") << QByteArray("HEAD /events HTTP/1.1\r\nHost: x\r\n\r\n") << false;
    }
    void eventsWhateverTheRequestSays()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, streams);
        LiveServer live(m_site);
        live.live->publish(pictureOf(m_site.root() + QStringLiteral("/slide.jpg"), 7));
        RawHttpClient client(live.port());
        client.send(request);
        QByteArray received;
        QVERIFY(receivedContains(client, received, "\r\n\r\n"));
        QVERIFY2(received.startsWith("HTTP/1.1 200 OK\r\n"), received.constData());
        QVERIFY(received.contains("Content-Type: text/event-stream\r\n"));
        if (streams) {
            QVERIFY(receivedContains(client, received, "id: 7\ndata: 7\n\n"));
            QCOMPARE(live.live->streamCount(), 1);
        } else {
            // An unwanted event would need a moment to arrive, so the test waits before it checks
            // that nothing follows the blank line.
            QTest::qWait(100);
            received += client.takeReceived();
            QVERIFY(received.endsWith("\r\n\r\n"));
            QCOMPARE(live.live->streamCount(), 0);
            // The connection goes on as after any answer.
            client.send(getRequest("/digits.txt"));
            const auto next = client.readResponse();
            QVERIFY(next);
            QCOMPARE(next->body, ServedSite::DIGITS);
        }
    }

    void livePage()
    {
        LiveServer live(m_site);
        live.live->setRefreshMs(7000);
        RawHttpClient client(live.port());
        client.send(getRequest("/live"));
        const auto page = client.readResponse();
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        QCOMPARE(page->header("content-type"), QByteArray("text/html; charset=utf-8"));
        QVERIFY(page->body.contains("data-refresh=\"7000\""));
        QVERIFY(page->body.contains("new EventSource('/events')"));
        // Nothing is fetched from anywhere but this server.
        QVERIFY(!page->body.contains("://"));
        QVERIFY(!page->body.contains("src=\""));
        QVERIFY(!page->body.contains("@import"));
        QCOMPARE(live.server.viewers().front().page, QByteArray("/live"));
        // The folder's page stays the folder's.
        client.send(getRequest("/"));
        const auto home = client.readResponse();
        QVERIFY(home);
        QCOMPARE(home->body, ServedSite::HOME);
        // The live page is made by the handler, so no file of that name may appear in the folder.
        QVERIFY(!QFile::exists(m_site.root() + QStringLiteral("/live")));
        // POST is no business of the page's.
        const auto post = fetchOnce(live.port(), "POST /live HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
        QVERIFY(post);
        QCOMPARE(post->status, 404);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLiveHandler)
#include "tst_live_handler.moc"
