// The web server's request handlers: a handler in front of the files, answers that are
// streams (their bound, their heartbeat, their end), and the names of the folder that are
// never served.

#include "net/server/file_handler.h"
#include "net/server/http_server.h"
#include "net/server/http_stream.h"
#include "os/open_file_limit.h"
#include "support/descriptor_flood.h"
#include "support/raw_http.h"
#include "support/served_site.h"

#include <QtTest>

#include <cerrno>
#include <memory>
#include <sys/socket.h>
#include <stdexcept>
#include <vector>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Answers "/stream" with an event stream that starts with "hello\n", "/fails" by throwing,
// "/slow" with a page held back for SLOW_MS, and everything else from the files.
class StreamingHandler final : public IRequestHandler {
public:
    // Keeps a reference into the server, not a copy of its file handler, so this object must not
    // answer once that server is gone. The tests create the server first for this.
    explicit StreamingHandler(THttpServer &server) : m_files(server.fileHandler()) {}

    HttpAnswer answer(const HttpRequest &request, RequestContext &context) override
    {
        if (request.target == "/fails")
            throw std::runtime_error("the handler failed");
        if (request.target == "/slow") {
            HttpAnswer answer = answerBytes("text/plain", "slow\n", context.line, request.isHead());
            answer.delayMs = SLOW_MS;
            // Counted when the request is taken, not when its answer leaves, so a test can wait
            // until an answer is being held back and look at the server while the delay runs.
            ++slowAsked;
            return answer;
        }
        if (request.target != "/stream")
            return m_files.answer(request, context);
        auto stream = std::make_shared<HttpStream>();
        // In an event stream a line that starts with a colon is a comment, so this heartbeat keeps
        // bytes moving without giving the page an event.
        stream->heartbeat = ":\n\n";
        // Sent before the stream is handed over, so the stream has to keep these bytes until the
        // head of the answer is out; streamSendsAsItComes checks that they follow it directly.
        stream->send("hello\n");
        // The stream of a HEAD request is not recorded: sendToAll does not reach it and its end is
        // not counted, so the counts in the tests concern GET requests alone.
        if (!request.isHead()) {
            streams.push_back(stream);
            // The callback holds a bare pointer to this handler, so it may run only while the
            // handler lives. It must not take the stream out of the vector, as it can run inside
            // sendToAll's loop.
            stream->onEnded = [this] { ++ended; };
        }
        return answerStream("text/event-stream", stream, request.isHead(), context.line, "Cache-Control: no-store\r\n");
    }

    void sendToAll(const QByteArray &bytes)
    {
        // A send may end a stream, and so change nothing here but its state.
        for (const auto &stream : streams)
            stream->send(bytes);
    }

    // Does not shrink when a stream ends, so its size is the number of streams started so far.
    // These pointers also keep an ended stream alive, and a test can still ask for its state.
    std::vector<std::shared_ptr<HttpStream>> streams;
    int ended = 0;
    int slowAsked = 0;
    static constexpr int SLOW_MS = 1500;

private:
    FileHandler &m_files;
};

QByteArray streamRequest(const QByteArray &method = "GET")
{
    return method + " /stream HTTP/1.1\r\nHost: x\r\n\r\n";
}

// Reads from a client until its received bytes contain what, or time runs out.
bool receivedContains(RawHttpClient &client, QByteArray &received, const QByteArray &what, int timeoutMs = 5000)
{
    // The bytes are added to what earlier calls collected, so a caller can look for a text that
    // spans several calls and prove that nothing came between its parts. A text that is already
    // there ends the wait at the first check.
    return QTest::qWaitFor([&] {
        received += client.takeReceived();
        return received.contains(what);
    }, timeoutMs);
}

} // namespace

// Each test builds its own server, but they all share one folder: what a test writes there is
// still there for the tests that run after it.
class TestHttpHandlers final : public QObject {
    Q_OBJECT

    ServedSite m_site;

private slots:
    void initTestCase() { QVERIFY(m_site.make()); }

    void handlerAnswersAndHandsOnTheRest()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        server.Start();
        const auto page = fetchOnce(server.boundPort(), getRequest("/"));
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        QCOMPARE(page->body, ServedSite::HOME);
        // A handler that fails answers 503 and the program goes on.
        const auto failed = fetchOnce(server.boundPort(), getRequest("/fails"));
        QVERIFY(failed);
        QCOMPARE(failed->status, 503);
        QCOMPARE(failed->header("connection"), QByteArray("close"));
    }

    // An answer held back keeps only its own connection waiting: others are answered
    // meanwhile, its connection's next request follows it in order, and a viewer who
    // leaves while it waits ends it cleanly.
    void heldBackAnswerKeepsOnlyItsConnectionWaiting()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        server.Start();
        const quint16 port = server.boundPort();
        RawHttpClient held(port);
        // Both requests go out in one write, so the second is already waiting while the first is
        // held back. Answering it early would give the client its answers in the wrong order.
        held.send(getRequest("/slow") + getRequest("/digits.txt"));
        RawHttpClient leaving(port);
        leaving.send(getRequest("/slow"));
        // Waits until both slow requests were taken. Without this the fetch below could finish
        // before anything is held back and would prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return handler->slowAsked == 2; }));

        const auto other = fetchOnce(port, getRequest("/notes.txt"));
        QVERIFY(other);
        QCOMPARE(other->body, ServedSite::NOTES);
        QCOMPARE(held.receivedSize(), 0);
        leaving.socket().abort();
        // The one client left is the held one: the connection of the finished fetch and the
        // aborted one must both be gone.
        QVERIFY(QTest::qWaitFor([&] { return server.ClientCount() == 1; }));

        const auto slow = held.readResponse();
        QVERIFY(slow);
        QCOMPARE(slow->body, QByteArray("slow\n"));
        const auto next = held.readResponse();
        QVERIFY(next);
        QCOMPARE(next->body, ServedSite::DIGITS);
    }

    void streamSendsAsItComes()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        server.KeepAliveTimeSec = 1;
        // With an idle limit of one second and a sweep every 100 ms, the wait of 1600 ms below
        // leaves about half a second in which a stream wrongly taken for idle would be closed.
        server.SweepIntervalMs = 100;
        server.Start();

        RawHttpClient client(server.boundPort());
        client.send(streamRequest());
        QByteArray received;
        // The first event follows the blank line of the head directly, without a chunk size before
        // it. With no Content-Length either, only the close of the connection marks the end of the
        // body, hence the "Connection: close" checked below.
        QVERIFY(receivedContains(client, received, "\r\n\r\nhello\n"));
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(received.contains("Content-Type: text/event-stream\r\n"));
        QVERIFY(!received.contains("Content-Length"));
        QVERIFY(received.contains("Connection: close\r\n"));
        QCOMPARE(handler->streams.size(), size_t(1));

        // Quiet for longer than the idle limit: a stream is not idle.
        QTest::qWait(1600);
        QVERIFY(!client.isClosed());
        QCOMPARE(server.ClientCount(), 1);
        QCOMPARE(server.viewers().size(), size_t(1));
        QVERIFY(server.viewers().front().streaming);

        handler->sendToAll("data: 1\n\n");
        // The two events must stand side by side, so nothing was put in during the quiet time. The
        // match on "data: 2" below does the same for the stray request.
        QVERIFY(receivedContains(client, received, "hello\ndata: 1\n\n"));
        // Requests sent on a stream's connection are not answered.
        client.send(getRequest("/"));
        handler->sendToAll("data: 2\n\n");
        QVERIFY(receivedContains(client, received, "data: 1\n\ndata: 2\n\n"));
        QVERIFY(!received.contains(ServedSite::HOME));

        // The producer ends it: what was sent arrives, then the end.
        handler->streams.front()->close();
        QVERIFY(client.waitClosed());
        QCOMPARE(handler->ended, 1);
        QVERIFY(QTest::qWaitFor([&] { return server.ClientCount() == 0; }));
    }

    void headOfAStreamIsOnlyTheHead()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        server.Start();
        RawHttpClient client(server.boundPort());
        client.send(streamRequest("HEAD"));
        const auto head = client.readResponse(true);
        QVERIFY(head);
        QCOMPARE(head->status, 200);
        QVERIFY(head->body.isEmpty());
        // The connection goes on as after any answer.
        client.send(getRequest("/digits.txt"));
        const auto next = client.readResponse();
        QVERIFY(next);
        QCOMPARE(next->body, ServedSite::DIGITS);
    }

    void quietStreamGetsItsHeartbeat()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        server.SweepIntervalMs = 100;
        // One second of silence makes a heartbeat due. The wait of 3000 ms below leaves ample time
        // for it, while the pause of 500 ms between the later events is too short for one.
        server.HeartbeatSec = 1;
        server.Start();
        RawHttpClient client(server.boundPort());
        client.send(streamRequest());
        QByteArray received;
        QVERIFY(receivedContains(client, received, "hello\n"));
        QVERIFY(receivedContains(client, received, "hello\n:\n\n", 3000));
        // A stream that sent something lately gets none.
        handler->sendToAll("data: 1\n\n");
        QTest::qWait(500);
        handler->sendToAll("data: 2\n\n");
        QVERIFY(receivedContains(client, received, "data: 1\n\ndata: 2\n\n"));
    }

    // A reader that takes nothing is closed once what it has not taken passes the bound,
    // instead of being buffered without end.
    void slowReaderIsClosedAtItsBound()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        server.StreamBacklog = 64 * 1024;
        server.Start();
        PlainClient stalled(server.boundPort(), 4096);
        QVERIFY(stalled.connected());
        QVERIFY(stalled.send(streamRequest()));
        // The order of the two conditions matters: front() needs at least one viewer, and there is
        // one once the handler has recorded a stream.
        QVERIFY(QTest::qWaitFor([&] { return handler->streams.size() == 1 && server.viewers().front().streaming; }));

        const QByteArray event = "data: " + QByteArray(1000, 'x') + "\n\n";
        qint64 mostPending = 0;
        int sent = 0;
        // One event is 6 + 1000 + 2 = 1008 bytes, so the loop gives up after about 10 MB if the
        // bound does not act, and the comparison after it fails. Nothing here runs the event loop,
        // so the end has to be reported from within send.
        for (; sent < 10000 && handler->ended == 0; ++sent) {
            handler->sendToAll(event);
            for (THttpConnection *client : server.findChildren<THttpConnection *>())
                mostPending = std::max(mostPending, client->pendingOutput());
        }
        QCOMPARE(handler->ended, 1);
        QVERIFY(!handler->streams.front()->isOpen());
        // The bound may be passed by one event at most, the one that goes over it: 65536 + 1008 =
        // 66544 bytes.
        QVERIFY2(mostPending <= 64 * 1024 + event.size(), QByteArray::number(mostPending).constData());
        QVERIFY(QTest::qWaitFor([&] { return server.ClientCount() == 0; }));
        // Sending on an ended stream does nothing.
        handler->sendToAll(event);
    }

    void stopClosesStreams()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        int disconnected = 0;
        server.OnClientDisconnect = [&](QObject *, THttpConnection *, int) { ++disconnected; };
        server.Start();
        RawHttpClient first(server.boundPort());
        RawHttpClient second(server.boundPort());
        first.send(streamRequest());
        second.send(streamRequest());
        QVERIFY(QTest::qWaitFor([&] { return handler->streams.size() == 2; }));
        server.Stop();
        // Read straight after Stop without waiting, so Stop must have ended both streams and
        // reported both clients by the time it returns.
        QCOMPARE(handler->ended, 2);
        QCOMPARE(disconnected, 2);
        QVERIFY(first.waitClosed());
        QVERIFY(second.waitClosed());
    }

    // Connections that are answering (here: streams) keep their places: a file that could
    // only be opened into the reserve is refused with 503, a newcomer at the ceiling is
    // closed at once, uncounted, and the reserve stays free.
    void busyConnectionsKeepTheirPlaces()
    {
        THttpServer server;
        m_site.configure(server);
        auto handler = std::make_shared<StreamingHandler>(server);
        server.setHandler(handler);
        int connected = 0;
        server.OnClientConnect = [&](QObject *, THttpConnection *, int) { ++connected; };
        SocketFlood flood(150);
        SocketFlood newcomers(2);
        // The soft limit is one more than the highest descriptor number a process may get. With
        // 160 as the highest open number it becomes 261, which leaves 161 to 260, a hundred
        // numbers. It is computed after both floods exist, so their sockets do not use up that
        // room, and 150 connections are too many for it.
        SoftFileLimit limit(rlim_t(highestOpenDescriptor() + 1 + 100));
        QVERIFY(limit.isSet());
        server.Start();
        const sockaddr_in where = loopbackAddress(server.boundPort());
        flood.connectAll(server.boundPort());
        QVERIFY(QTest::qWaitFor([&] { return int(flood.held().size()) == server.ClientCount(); }, 10000));
        const std::vector<int> held = flood.held();
        // Stops one short of the end, as the last connection is kept for the file request. At
        // least one held connection is needed, since fd + 1 is taken before the comparison.
        for (auto fd = held.begin(); fd + 1 != held.end(); ++fd) {
            const QByteArray request = streamRequest();
            ::send(*fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        }
        QVERIFY(QTest::qWaitFor([&] { return int(handler->streams.size()) == server.ClientCount() - 1; }, 10000));
        const int places = server.ClientCount();

        // The last place asks for a file, which could only be opened into the reserve.
        const QByteArray request = getRequest("/notes.txt");
        ::send(held.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        QByteArray answer;
        QVERIFY(QTest::qWaitFor([&] {
            char block[4096];
            const ssize_t n = ::recv(held.back(), block, sizeof block, MSG_DONTWAIT);
            if (n > 0)
                answer.append(block, n);
            // Only 0, the server's close, ends the wait. When nothing has arrived yet recv gives
            // -1 and the next round tries again, so the answer is then complete.
            return n == 0;
        }));
        QVERIFY2(answer.startsWith("HTTP/1.1 503 "), answer.constData());
        QVERIFY(answer.contains("Connection: close\r\n"));
        ::shutdown(held.back(), SHUT_RDWR);
        QVERIFY(QTest::qWaitFor([&] { return server.ClientCount() == places - 1; }));

        // The place it left is taken by a newcomer that streams too; the next newcomer finds
        // every place busy.
        const int first = newcomers.all().front();
        ::connect(first, reinterpret_cast<const sockaddr *>(&where), sizeof where);
        QVERIFY(QTest::qWaitFor([&] { return server.ClientCount() == places; }));
        const QByteArray stream = streamRequest();
        // The connect above may not be finished yet. A send on a socket that is not connected
        // fails, and it is tried again until the request goes out.
        QVERIFY(QTest::qWaitFor([&] {
            return ::send(first, stream.constData(), size_t(stream.size()), MSG_NOSIGNAL) > 0;
        }));
        QVERIFY(QTest::qWaitFor([&] { return int(handler->streams.size()) == places; }));
        const int reported = connected;
        const int last = newcomers.all().back();
        ::connect(last, reinterpret_cast<const sockaddr *>(&where), sizeof where);
        // Closed without a word: the end of the stream, or a reset.
        QVERIFY(QTest::qWaitFor([&] {
            char byte;
            const ssize_t n = ::recv(last, &byte, 1, MSG_DONTWAIT);
            // EAGAIN and EWOULDBLOCK mean that nothing has come yet, and ENOTCONN that the
            // connection is not made yet, so these wait on. Another error, such as a reset, counts
            // as closed.
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
        }));
        QCOMPARE(server.ClientCount(), places);
        QCOMPARE(connected, reported);
        QCOMPARE(handler->ended, 0);
        QVERIFY(highestOpenDescriptor() < serverDescriptorCeiling());
    }

    void privateNamesAreAbsent_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");

        QTest::newRow("settings file") << QByteArray("/vantelo.ini") << 404;
        QTest::newRow("settings file, escaped") << QByteArray("/%76antelo.ini") << 404;
        QTest::newRow("settings file through a subfolder") << QByteArray("/sub/../vantelo.ini") << 404;
        QTest::newRow("the program") << QByteArray("/vantelo") << 404;
        QTest::newRow("dot file") << QByteArray("/.hidden") << 404;
        QTest::newRow("dot folder below a folder") << QByteArray("/sub/.git/config") << 404;
        QTest::newRow("temporary file of a write") << QByteArray("/.slide.jpg.Ab12Cd") << 404;
        QTest::newRow("a name that only contains a dot") << QByteArray("/notes.txt") << 200;
        // The rule sees the path from the folder down, "sub/vantelo.ini", which does not equal
        // "vantelo.ini", so this file is served.
        QTest::newRow("settings name in a subfolder is the presenter's") << QByteArray("/sub/vantelo.ini") << 200;
    }
    void privateNamesAreAbsent()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        // All the files are written for every row, so a 404 for one of these names means refused
        // and not merely missing.
        for (const char *name : {"vantelo.ini", "vantelo", ".hidden", "sub/.git/config", ".slide.jpg.Ab12Cd",
                                 "sub/vantelo.ini"}) {
            QDir().mkpath(QFileInfo(m_site.root() + '/' + name).path());
            QVERIFY(m_site.write(QString::fromLatin1(name), "private\n"));
        }
        THttpServer server;
        m_site.configure(server);
        // The rule names just two files at the top of the folder. Names that start with a dot are
        // not in it, so they must be refused without its help.
        server.fileHandler().setPrivateRule(
            [](const QByteArray &relative) { return relative == "vantelo.ini" || relative == "vantelo"; });
        server.Start();
        for (const QByteArray method : {QByteArray("GET"), QByteArray("HEAD")}) {
            const bool head = method == "HEAD";
            const auto answer = fetchOnce(server.boundPort(), method + ' ' + target + " HTTP/1.1\r\nHost: x\r\n\r\n", head);
            QVERIFY(answer);
            QCOMPARE(answer->status, status);
            if (status == 404) {
                QVERIFY(!answer->body.contains("private"));
                // Absent, exactly as a name that is not there.
                const auto missing = fetchOnce(server.boundPort(), method + " /no-such-file HTTP/1.1\r\nHost: x\r\n\r\n", head);
                QCOMPARE(answer->headers.size(), missing->headers.size());
            }
        }
    }

    void viewerRecordsWhatWasServed()
    {
        QVERIFY(m_site.write(QStringLiteral("picture.jpg"), ServedSite::SLIDE));
        THttpServer server;
        m_site.configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        client.send(getRequest("/"));
        QVERIFY(client.readResponse());
        client.send(getRequest("/picture.jpg"));
        const auto picture = client.readResponse();
        QVERIFY(picture);
        const auto viewers = server.viewers();
        QCOMPARE(viewers.size(), size_t(1));
        // The page stays "/" after the picture was fetched over the same connection: the two are
        // recorded apart, and one does not replace the other.
        QCOMPARE(viewers.front().page, QByteArray("/"));
        QCOMPARE(viewers.front().picture, QByteArray("/picture.jpg"));
        QCOMPARE(viewers.front().peer, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(viewers.front().pictureModifiedMs,
                 QFileInfo(m_site.root() + QStringLiteral("/picture.jpg")).lastModified().toMSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestHttpHandlers)
#include "tst_http_handlers.moc"
