// The web server as a whole: starting and stopping, the port, the viewer counter, idle and
// stalled connections, floods of connections (and of live viewers' event streams) and running
// out of descriptors.

#include "net/server/http_server.h"
#include "net/server/live_handler.h"
#include "os/atomic_file.h"
#include "os/errors.h"
#include "os/open_file_limit.h"
#include "os/unix_signals.h"
#include "support/descriptor_flood.h"
#include "support/raw_http.h"
#include "support/served_site.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <dirent.h>
#include <netinet/in.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// References rather than copies: binding them does not read the constants, so it does not matter
// whether those have been constructed yet when this file's own globals are set up.
const QByteArray &HOME = ServedSite::HOME;
const QByteArray &SLIDE = ServedSite::SLIDE;

// Records the viewer counter as the program keeps it, and which connections were reported.
struct ViewerCounter {
    // Up by one per reported connection and down by one per reported end, so a connection reported
    // closed twice shows up as a count that is too low. The pointers below are kept for comparing
    // only and are not followed, since a closed connection's object may be gone.
    int count = 0;
    QList<THttpConnection *> opened;
    QList<THttpConnection *> closed;

    // Call this before Start(), so that no connection goes unreported. The callbacks hold a
    // pointer to this counter, so it has to outlive the server: the tests declare the counter
    // first, which makes the server the one destroyed first.
    void watch(THttpServer &server)
    {
        server.OnClientConnect = [this](QObject *, THttpConnection *client, int) {
            ++count;
            opened.append(client);
        };
        server.OnClientDisconnect = [this](QObject *, THttpConnection *client, int) {
            --count;
            closed.append(client);
        };
    }
};

} // namespace

// Each test builds its own server over the one site made in initTestCase(), and files that a test
// adds to the site stay there for the later ones. Client and server live in this one process, so
// they share its descriptor table and its limit. The waits use qWaitFor() or qWait(), which keep
// the event loop running; a plain sleep would hold up the very sockets being waited for.
class TestHttpServer final : public QObject {
    Q_OBJECT

    ServedSite m_site;

private slots:
    void initTestCase()
    {
        // As the program's entry does: a client that resets a connection must not end the test.
        ignoreBrokenPipeSignal();
        // A failure here makes Qt Test skip the test functions altogether, so they can rely on the
        // site being there.
        QVERIFY(m_site.make());
    }

    void viewerCounterFollowsConnections()
    {
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        counter.watch(server);
        server.Start();
        QCOMPARE(counter.count, 0);

        RawHttpClient a(server.boundPort());
        RawHttpClient b(server.boundPort());
        RawHttpClient c(server.boundPort());
        // The connections are reported from the event loop, so the count is waited for rather than
        // read right after connecting.
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 3; }));
        QCOMPARE(server.ClientCount(), 3);
        b.send(getRequest("/"));
        QVERIFY(b.readResponse());

        a.socket().disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 2; }));
        QCOMPARE(counter.closed.size(), 1);

        // Two connections are still open here. Stop() has to report both before it returns, since
        // the count is compared with 0 at once, without running the event loop in between.
        server.Stop();
        QCOMPARE(counter.count, 0);
        QCOMPARE(server.ClientCount(), 0);
        QVERIFY(!server.isListening());
        QVERIFY(b.waitClosed());
        QVERIFY(c.waitClosed());
        // Leaves time for late socket events. A second report for a connection that Stop() has
        // already ended would take the count below 0.
        QTest::qWait(100);
        QCOMPARE(counter.count, 0);
        // The sets drop duplicates: three entries in the list and three in the set mean that no
        // connection was reported twice. The three were open at the same time, so their addresses
        // cannot coincide.
        const QSet<THttpConnection *> opened(counter.opened.cbegin(), counter.opened.cend());
        const QSet<THttpConnection *> closed(counter.closed.cbegin(), counter.closed.cend());
        QCOMPARE(counter.opened.size(), 3);
        QCOMPARE(opened.size(), 3);
        QCOMPARE(counter.closed.size(), 3);
        QCOMPARE(closed, opened);
    }

    // Idle, dribbling and never-reading clients are closed by the periodic check; a client
    // that keeps asking is not.
    void idleAndStalledConnectionsAreClosed()
    {
        // 8 MiB is far more than the socket buffers hold when the reader has a receive buffer of
        // 4096 bytes, so the transfer is sure to stall with most of the file unsent.
        QVERIFY(m_site.write(QStringLiteral("huge.bin"), patterned(8 << 20, '0')));
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        server.KeepAliveTimeSec = 1;
        server.KeepAliveTimeXferSec = 3;
        server.SweepIntervalMs = 250;
        counter.watch(server);
        server.Start();
        const quint16 port = server.boundPort();

        RawHttpClient idle(port);
        RawHttpClient dribbler(port);
        // A byte every 200 ms is well inside the one-second idle limit, and the header never gets
        // its closing blank line. The connection therefore has to be closed although it is never
        // silent for long.
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] { dribbler.send("X"); });
        dribbler.send("GET /notes.txt HTTP/1.1\r\nX-Slow: ");
        drip.start(200);
        PlainClient stalled(port, 4096);
        QVERIFY(stalled.connected());
        QVERIFY(stalled.send(getRequest("/huge.bin")));
        RawHttpClient active(port);
        int answered = 0;
        QTimer ask;
        // Each tick first collects the answers that have come in and then asks again, so an answer
        // is counted one tick after its request. The sixth is counted at the seventh tick at the
        // earliest, about 2.1 s in, so more than five answers also show that this client outlived
        // the one-second limit.
        QObject::connect(&ask, &QTimer::timeout, [&] {
            while (const auto response = active.takeResponse())
                answered += response->status == 200 ? 1 : 0;
            active.send(getRequest("/digits.txt"));
        });
        ask.start(300);
        qint64 mostPending = 0;
        QTimer sample;
        // The connections are found as children of the server object. Sampling every 50 ms gives
        // the highest value seen, which can miss a shorter peak.
        QObject::connect(&sample, &QTimer::timeout, [&] {
            for (THttpConnection *client : server.findChildren<THttpConnection *>())
                mostPending = std::max(mostPending, client->pendingOutput());
        });
        sample.start(50);

        // All four have to be seen together before the one-second limit takes the first of them,
        // which is why nothing slow may be put between the connecting and this wait.
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 4; }, 2000));
        // Three of the four go and the asking client stays. The time allowed is generous because
        // only the outcome matters here, not the moment of each closing.
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 1; }, 12000));
        QVERIFY(idle.waitClosed());
        QVERIFY(dribbler.waitClosed());
        QVERIFY(!active.isClosed());
        QVERIFY(answered > 5);
        // The stalled transfer was held back, not piled up in memory.
        QVERIFY(mostPending > 0);
        // 256 KiB is a thirty-second of the file. The check before this one is needed too: had the
        // samples missed the stall, the peak would be 0 and this bound would hold without proving
        // anything.
        QVERIFY2(mostPending <= 256 * 1024, QByteArray::number(mostPending).constData());
    }

    // A request must arrive whole soon after its first byte, however it trickles; a
    // connection that has sent nothing yet keeps the idle limit.
    void requestMustArriveInTime()
    {
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        // The two limits are set far apart so that the time of closing tells which of them acted:
        // one second for a request that has begun, four for a connection that has sent nothing.
        server.RequestTimeSec = 1;
        server.KeepAliveTimeSec = 4;
        server.SweepIntervalMs = 100;
        counter.watch(server);
        server.Start();
        RawHttpClient dribbler(server.boundPort());
        RawHttpClient idle(server.boundPort());
        dribbler.send("GET /notes.txt HTTP/1.1\r\nX-Slow: ");
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] { dribbler.send("X"); });
        drip.start(100);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(dribbler.waitClosed(4000));
        // 2.5 s lies between the two limits. It leaves room for the one second plus a 100 ms check
        // interval on a slow machine, yet a dribbler held to the four-second limit would fail
        // here.
        QVERIFY2(clock.elapsed() < 2500, QByteArray::number(clock.elapsed()).constData());
        QVERIFY(!idle.isClosed());
        // The silent connection has by now outlasted the one-second request limit. That it is
        // still answered shows that the request clock does not start at the connect.
        idle.send(getRequest("/notes.txt"));
        const auto answer = idle.readResponse();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }

    // "Expect: 100-continue" is answered before the body, so the client does not wait for a
    // second before it sends it.
    void expectContinueIsAnswered_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("bodyWithHead");
        QTest::addColumn<bool>("goOn");   // 100 Continue comes before the body

        // The length has to match the body sent below: "code=1234" is 9 bytes. With a larger
        // number the server would go on waiting for the rest.
        const QByteArray post = "POST /form HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n";
        QTest::newRow("asked for") << post + "Expect: 100-continue\r\n\r\n" << false << true;
        QTest::newRow("asked for in other letters") << post + "expect: 100-Continue\r\n\r\n" << false << true;
        QTest::newRow("not asked for") << post + "\r\n" << false << false;
        QTest::newRow("body came with the head") << post + "Expect: 100-continue\r\n\r\n" << true << false;
        QTest::newRow("HTTP/1.0 knows no 100")
            << QByteArray("POST /form HTTP/1.0\r\nContent-Length: 9\r\nExpect: 100-continue\r\n\r\n") << false << false;
    }
    void expectContinueIsAnswered()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, bodyWithHead);
        QFETCH(bool, goOn);
        THttpServer server;
        m_site.configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        const QByteArray body = "code=1234";
        client.send(bodyWithHead ? head + body : head);
        QByteArray received;
        if (!bodyWithHead) {
            const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
            // The result is ignored on purpose. Where no interim answer is due, running into the
            // 300 ms limit is the expected course, and the comparison after it decides both cases.
            // Taking the bytes here also keeps the interim answer out of what readResponse()
            // parses later.
            QTest::qWaitFor([&] {
                received += client.takeReceived();
                return received.size() >= interim.size();
            }, goOn ? 5000 : 300);
            QCOMPARE(received, goOn ? interim : QByteArray());
            client.send(body);
        }
        const auto answer = client.readResponse();
        QVERIFY(answer);
        // The site has no such page, so the final answer is a 404. In the row where the body came
        // with the head, this is also what catches an unwanted 100, as nothing was read from the
        // connection before.
        QCOMPARE(answer->status, 404);
    }

    // At the ceiling, a newcomer takes the place of the connection that has waited longest
    // between requests or for the rest of its request, so that viewers still get in while
    // a flood holds every place.
    void newcomerTakesTheOldestIdlePlace_data()
    {
        QTest::addColumn<QByteArray>("heldWith");   // what each held connection has sent
        QTest::newRow("idle connections") << QByteArray();
        QTest::newRow("half-sent requests") << QByteArray("GET /notes.txt HTTP/1.1\r\nHo");
    }
    void newcomerTakesTheOldestIdlePlace()
    {
        QFETCH(QByteArray, heldWith);
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        counter.watch(server);
        SocketFlood flood(150);
        SocketFlood newcomers(5);
        // The limit is counted from the highest descriptor in use once the floods exist, so that
        // their sockets do not eat into it. If the highest is 320, the limit becomes 421 and the
        // numbers 321 to 420 are left, which is 100 for the server and everything else opened from
        // here on.
        SoftFileLimit limit(rlim_t(highestOpenDescriptor() + 1 + 100));
        QVERIFY(limit.isSet());
        // Taken while the lowered limit is in force, so that it is the ceiling the server works
        // under in this test.
        const int ceiling = serverDescriptorCeiling();
        server.Start();
        flood.connectAll(server.boundPort());
        QVERIFY(QTest::qWaitFor([&] { return int(flood.held().size()) == counter.count; }, 10000));
        if (!heldWith.isEmpty())
            flood.sendAll(heldWith.constData());
        const int places = counter.count;
        // Fewer than 150 places shows that the limit was really reached. Otherwise the newcomers
        // would find free places and nothing would be displaced.
        QVERIFY(places > 0 && places < 150);
        const std::vector<int> heldBefore = flood.held();

        newcomers.connectAll(server.boundPort());
        const QByteArray request = getRequest("/notes.txt");
        for (const int fd : newcomers.all()) {
            // The connect may still be under way, in which case the send fails and is tried again
            // at the next poll. MSG_NOSIGNAL turns a connection closed by the server into an error
            // return instead of a signal.
            QVERIFY(QTest::qWaitFor([&] {
                return ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == ssize_t(request.size());
            }));
            QByteArray answer;
            QVERIFY(QTest::qWaitFor([&] {
                char block[4096];
                const ssize_t n = ::recv(fd, block, sizeof block, MSG_DONTWAIT);
                if (n > 0)
                    answer.append(block, n);
                // A closed connection ends the wait as well, so that a newcomer turned away fails
                // at the next check, with whatever it received as the message, and not by running
                // out of time.
                return n == 0 || answer.contains(ServedSite::NOTES);
            }));
            QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
        }
        // The places were taken from the held connections that had waited longest (each
        // newcomer's place, and its file's), and the reserve stayed free.
        const std::vector<int> heldAfter = flood.held();
        QVERIFY(counter.count <= places);
        // Five newcomers cost the flood at least five connections: of 60 held before, at most 55
        // may remain. More may go, because sending the file needs a descriptor too.
        QVERIFY(heldAfter.size() <= heldBefore.size() - newcomers.all().size());
        // The last connection of the flood has waited the shortest time, so it must still be
        // there. If places were taken from the young end, this is the one that would be missing.
        QCOMPARE(heldAfter.back(), heldBefore.back());
        QVERIFY(highestOpenDescriptor() < ceiling);
    }

    void manyConnectionsAtOnce()
    {
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        counter.watch(server);
        server.Start();
        {
            // The block around the vector ends the connections: leaving it destroys the 150
            // clients, and the server has to notice each one for the count to come back to 0.
            std::vector<std::unique_ptr<RawHttpClient>> clients;
            for (int i = 0; i < 150; ++i) {
                clients.push_back(std::make_unique<RawHttpClient>(server.boundPort()));
                QVERIFY(clients.back()->connected());
            }
            // The requests all go out before the first answer is read, so that the server has many
            // answers in hand at once. Reading inside this loop would serve the clients one after
            // another.
            for (auto &client : clients)
                client->send(getRequest("/slide.jpg"));
            for (auto &client : clients) {
                const auto response = client->readResponse();
                QVERIFY(response);
                QCOMPARE(response->body, SLIDE);
            }
            QCOMPARE(counter.count, 150);
        }
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 0; }));
        QCOMPARE(server.ClientCount(), 0);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");   // part of the error text
        // Despite its name this is the loopback address, used in the rows where the port text is
        // at fault.
        const QString any = QStringLiteral("127.0.0.1");
        QTest::newRow("port with letters") << "8x" << any << QStringLiteral("#%1 in port lookup for \"8x\"").arg(EINVAL);
        QTest::newRow("port too large") << "65536" << any << QStringLiteral("in port lookup for \"65536\"");
        QTest::newRow("unknown service") << "no-such-service" << any << QStringLiteral("in port lookup");
        QTest::newRow("empty port") << "" << any << QStringLiteral("in port lookup for \"\"");
        QTest::newRow("IPv6 address") << "0" << "::1" << QStringLiteral("in address lookup for \"::1\"");
        // This address belongs to a block reserved for documentation, so no interface should carry
        // it. It is well formed and passes the address lookup, which lets the start get as far as
        // bind. The error number is filled in at run time because it differs between systems.
        QTest::newRow("address of no interface here")
            << "0" << "192.0.2.1"
            << QStringLiteral("%1 (#%2 in bind)").arg(systemErrorText(EADDRNOTAVAIL)).arg(EADDRNOTAVAIL);
    }
    void startFailures()
    {
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(QString, text);
        THttpServer server;
        m_site.configure(server);
        server.Port = port;
        server.Addr = address;
        // QFAIL returns from the test, so a start that wrongly succeeds does not reach the check
        // below. A failed start must leave the server not listening.
        try {
            server.Start();
            QFAIL("the start did not fail");
        } catch (const SocketError &e) {
            QVERIFY2(e.text().contains(text), qPrintable(e.text()));
        }
        QVERIFY(!server.isListening());
    }

    void portTakenThenFreed()
    {
        THttpServer first;
        m_site.configure(first);
        first.Start();
        const quint16 port = first.boundPort();
        // A connection the server closed leaves its side in TIME_WAIT.
        QVERIFY(fetchOnce(port, getRequest("/", "Connection: close\r\n")));

        THttpServer second;
        m_site.configure(second);
        second.Port = QString::number(port);
        try {
            second.Start();
            QFAIL("a second server took the port");
        } catch (const SocketError &e) {
            QCOMPARE(e.text(), QStringLiteral("%1 (#%2 in bind)").arg(systemErrorText(EADDRINUSE)).arg(EADDRINUSE));
        }
        QVERIFY(!second.isListening());

        first.Stop();
        // The same object that has just failed to start is started again, so a failed start must
        // leave nothing behind that blocks the next one. On Linux, bind also refuses a port with
        // connections in TIME_WAIT unless SO_REUSEADDR is set, and the request above has left one.
        second.Start();
        QCOMPARE(second.boundPort(), port);
        const auto response = fetchOnce(port, getRequest("/"));
        QVERIFY(response);
        QCOMPARE(response->body, HOME);
    }

    // No other program can share the port, not even one that asks to.
    void sharedBindIsRefused()
    {
        THttpServer server;
        m_site.configure(server);
        server.Start();
        // Both addresses overlap with the server's: the same loopback address, and the wildcard,
        // which covers it.
        for (const in_addr_t address : {htonl(INADDR_LOOPBACK), htonl(INADDR_ANY)}) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
            sockaddr_in where {};
            where.sin_family = AF_INET;
            where.sin_port = htons(server.boundPort());
            where.sin_addr.s_addr = address;
            // Linux shares a listening port through SO_REUSEPORT only if every socket on it has
            // set that option. The intruder setting it is therefore not enough as long as the
            // server's socket does not.
            const int result = ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where);
            // Saved before close(), which may change errno. The socket is closed before the
            // comparisons because a failing one returns from the test and would leave it open.
            const int error = errno;
            ::close(fd);
            QCOMPARE(result, -1);
            QCOMPARE(error, EADDRINUSE);
        }
    }

    void portTextResolution_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("number") << "8080" << 8080;
        QTest::newRow("highest") << "65535" << 65535;
        // A leading zero does not switch to octal: the text is read as decimal.
        QTest::newRow("leading zero") << "08080" << 8080;
        QTest::newRow("any free port") << "0" << 0;
        QTest::newRow("service name") << "http" << 80;
        QTest::newRow("service alias") << "www" << 80;
    }
    void portTextResolution()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        // Service names come from the system's services list, which small installations may lack,
        // so such a row is skipped and not failed. front() needs a text that is not empty, which
        // holds for the rows above.
        if (!text.front().isDigit() && !::getservbyname(text.toLatin1().constData(), "tcp"))
            QSKIP("the system's services list lacks this name");
        QCOMPARE(int(resolvePort(text)), port);
    }

    void startStopAndStartAgain()
    {
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        counter.watch(server);
        server.Start();
        const quint16 port = server.boundPort();
        // Starting a running server must change nothing, so the port stays the same. In the same
        // way the second Stop() below has to be harmless.
        server.Start();
        QCOMPARE(server.boundPort(), port);
        server.Stop();
        server.Stop();
        QVERIFY(!server.isListening());
        QCOMPARE(counter.count, 0);
        {
            // The scope ends this client before the server starts again on the same port. It was
            // refused, so no connection may have been reported either.
            RawHttpClient refused(port);
            QVERIFY(!refused.connected());
        }
        QCOMPARE(counter.opened.size(), 0);

        // The options dialog stops and starts the same server.
        server.Port = QString::number(port);
        server.Start();
        const auto response = fetchOnce(port, getRequest("/"));
        QVERIFY(response);
        QCOMPARE(response->body, HOME);
    }

    // Publishing renames a new file over the one being sent; the viewer gets one of them
    // whole, never a mix.
    void fileReplacedWhileSendingArrivesWhole()
    {
        // Both versions have the same length and differ only in their bytes. A mix of the two
        // would pass the size check, so only the comparison of the contents can reveal it.
        const QByteArray older = patterned(8 << 20, 'A');
        const QByteArray newer = patterned(8 << 20, 'a');
        QVERIFY(m_site.write(QStringLiteral("moving.jpg"), older));
        THttpServer server;
        m_site.configure(server);
        server.Start();

        PlainClient reader(server.boundPort());
        QVERIFY(reader.connected());
        QVERIFY(reader.send(getRequest("/moving.jpg", "Connection: close\r\n")));
        // The transfer stalls on the unread socket, part of the file still to send.
        QVERIFY(QTest::qWaitFor([&] {
            const auto clients = server.findChildren<THttpConnection *>();
            return clients.size() == 1 && clients.front()->pendingOutput() > 0;
        }));
        // The rename gives the name to a new file, while a descriptor already open goes on reading
        // the old one. The transfer under way thus keeps its bytes and its promised length.
        QCOMPARE(writeFileAtomically(m_site.root() + QStringLiteral("/moving.jpg"), newer), 0);

        const QByteArray received = reader.receive(older.size() + 1000);
        // If the blank line is missing, indexOf gives -1 and bodyStart becomes 3, which the next
        // check catches. The 1000 bytes asked for beyond the body leave room for the header.
        const qsizetype bodyStart = received.indexOf("\r\n\r\n") + 4;
        QVERIFY(bodyStart > 4);
        QCOMPARE(received.size() - bodyStart, older.size());
        QVERIFY(received.sliced(bodyStart) == older);

        const auto again = fetchOnce(server.boundPort(), getRequest("/moving.jpg"));
        QVERIFY(again);
        QVERIFY(again->body == newer);
    }

    // A flood of connections beyond what the descriptors allow: the server keeps what fits
    // below its ceiling, each newcomer in the place of the longest-waiting, and the
    // descriptors above the ceiling stay free for the rest of the program.
    void floodLeavesTheReserveFree()
    {
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        counter.watch(server);

        SocketFlood flood(150);
        SoftFileLimit limit(rlim_t(highestOpenDescriptor() + 1 + 100));
        QVERIFY(limit.isSet());
        const int ceiling = serverDescriptorCeiling();
        server.Start();
        flood.connectAll(server.boundPort());
        // Until the server has taken every connection, those still queued look held too.
        QVERIFY(QTest::qWaitFor([&] { return int(flood.held().size()) == counter.count; }, 10000));

        const std::vector<int> held = flood.held();
        QVERIFY(counter.count > 0);
        QVERIFY(counter.count < 150);
        QCOMPARE(server.ClientCount(), counter.count);
        // Descriptor numbers are handed out lowest first, so a highest number below the ceiling
        // means that everything above it is still free.
        QVERIFY2(highestOpenDescriptor() < ceiling, qPrintable(QStringLiteral("%1 >= %2").arg(highestOpenDescriptor()).arg(ceiling)));
        // The program can still open its files.
        {
            QTemporaryFile own;
            QVERIFY(own.open());
        }

        // Every number below the ceiling is taken: a file to send takes the place of the
        // connection that has waited longest instead of one of the reserve.
        const int places = counter.count;
        const QByteArray request = getRequest("/slide.jpg", "Connection: close\r\n");
        // The oldest connection left is the one that asks. It is then busy with its request, so
        // the place for the file has to come from another one.
        QCOMPARE(::send(held.front(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        QByteArray answer;
        QVERIFY(QTest::qWaitFor([&] {
            char block[4096];
            const ssize_t n = ::recv(held.front(), block, sizeof block, MSG_DONTWAIT);
            if (n > 0)
                answer.append(block, n);
            return n == 0;
        }));
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.left(200).constData());
        QVERIFY(answer.endsWith(SLIDE));
        ::shutdown(held.front(), SHUT_RDWR);
        // Two places go: the connection displaced for the file's descriptor, and the one that
        // asked, which was closed after its answer. With 70 places before, 68 remain. The shutdown
        // ends the connection but leaves the descriptor number with the flood, which closes it
        // later.
        QVERIFY(QTest::qWaitFor([&] { return counter.count == places - 2; }));
        QVERIFY(highestOpenDescriptor() < ceiling);

        flood.closeAll();
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 0; }));
        const auto response = fetchOnce(server.boundPort(), getRequest("/slide.jpg"));
        QVERIFY(response);
        QCOMPARE(response->body, SLIDE);
    }

    void acceptingResumesAfterRunningOutOfDescriptors()
    {
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        counter.watch(server);
        server.Start();
        const quint16 port = server.boundPort();

        rlimit original {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &original) == 0);
        std::vector<int> clients;
        {
            rlimit tight = original;
            // The limit is one more than the highest number allowed. With 40 as the highest in use
            // it becomes 44, which leaves 41 to 43 and whatever gaps there are below. Only the
            // soft limit is lowered, so that it can be raised again without privileges.
            tight.rlim_cur = rlim_t(highestOpenDescriptor() + 4);
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
            const sockaddr_in where = loopbackAddress(port);
            // Take every descriptor left; the connections wait in the listen queue.
            for (int fd; (fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) >= 0;) {
                // The loop ends when socket() finds no descriptor left. The connects do not block
                // and their results do not matter: the system completes them in the listen queue
                // without the server accepting.
                clients.push_back(fd);
                ::connect(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where);
            }
            QTest::qWait(400);   // the server tries to accept and cannot
            // Restored before the checks that follow, since one that fails leaves the test at once
            // and would keep the tight limit for the tests after it.
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &original) == 0);
        }
        QVERIFY(!clients.empty());
        for (const int fd : clients)
            ::close(fd);

        // This request comes in behind the abandoned connections, so it is answered only if the
        // server takes up accepting again by itself. The abandoned ones must then be counted out
        // as well.
        const auto response = fetchOnce(port, getRequest("/"));
        QVERIFY(response);
        QCOMPARE(response->body, HOME);
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 0; }));
    }

    // Thousands of live viewers' event streams against the descriptor limit: the server holds
    // the streams that fit below its ceiling, each of them hears of the next picture, the
    // descriptors above the ceiling stay the program's, and once the streams go a viewer is
    // served again.
    void eventStreamFloodLeavesTheReserveFree()
    {
        raiseOpenFileLimit();
        // What is used of this is rlim_cur, the soft limit as it stands after the raise.
        rlimit hard {};
        ::getrlimit(RLIMIT_NOFILE, &hard);
        constexpr int VIEWERS = 4000;
        constexpr int ROOM = 2500;
        // Both ends of each connection count against this process: 4000 client sockets, 2500
        // numbers for the server and 100 to spare. With 30 as the highest in use, 6630 are needed.
        // The limit set below then comes to about 6531, which still fits under it.
        if (hard.rlim_cur < rlim_t(highestOpenDescriptor() + VIEWERS + ROOM + 100))
            QSKIP("the descriptor limit is too low for this many viewers");
        ViewerCounter counter;
        THttpServer server;
        m_site.configure(server);
        // The live handler is built around the handler the server already has and then takes its
        // place, so the old one has to be fetched first. The test keeps its own share of it in
        // order to publish and to count streams.
        auto live = std::make_shared<LiveHandler>(server.handler());
        server.setHandler(live);
        live->publish({1, SLIDE, 1700000000, 0, {}});
        counter.watch(server);

        SocketFlood flood(VIEWERS);
        SoftFileLimit limit(rlim_t(highestOpenDescriptor() + 1 + ROOM));
        QVERIFY(limit.isSet());
        const int ceiling = serverDescriptorCeiling();
        server.Start();
        flood.connectAll(server.boundPort());
        QVERIFY(QTest::qWaitFor([&] { return int(flood.held().size()) == counter.count; }, 20000));
        const std::vector<int> held = flood.held();
        const QByteArray request = getRequest("/events");
        for (const int fd : held)
            QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        // Every held connection has to become a stream: asking for events may not cost another
        // viewer the place, as asking for a file does at the ceiling.
        QVERIFY(QTest::qWaitFor([&] { return live->streamCount() == int(held.size()); }, 20000));
        QVERIFY2(held.size() > 1000 && held.size() < size_t(VIEWERS), QByteArray::number(qsizetype(held.size())));
        QVERIFY(highestOpenDescriptor() < ceiling);
        {
            QTemporaryFile own;
            QVERIFY(own.open());
        }

        live->publish({2, SLIDE, 1700000001, 0, {}});
        // One buffer per stream, kept across the polls, because an event may arrive in pieces.
        std::vector<QByteArray> received(held.size());
        QVERIFY(QTest::qWaitFor([&] {
            bool all = true;
            for (size_t i = 0; i < held.size(); ++i) {
                char block[4096];
                for (ssize_t n; (n = ::recv(held[i], block, sizeof block, MSG_DONTWAIT)) > 0;)
                    received[i].append(block, n);
                // The blank line ends an event, so this matches only once the second picture's
                // event is complete. The reading comes before this test, so the streams are
                // drained even after one was found incomplete.
                all = all && received[i].endsWith("id: 2\ndata: 2\n\n");
            }
            return all;
        }, 20000));

        flood.closeAll();
        // Connections and streams are counted separately, and both must reach 0: a stream left
        // behind by its closed connection would show only in the second number.
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 0 && live->streamCount() == 0; }, 20000));
        const auto response = fetchOnce(server.boundPort(), getRequest("/slide.jpg?g=2"));
        QVERIFY(response);
        QCOMPARE(response->body, SLIDE);
    }
};

// Runs the tests with an event loop but without a display. The include after it brings in the code
// that moc generates, needed here because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
