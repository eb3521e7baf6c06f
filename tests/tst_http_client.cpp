/*
 * Runs THttpCli against a fake server on the loopback address and feeds THttpResponseReader raw
 * answers without any network. The table-driven tests come in pairs: a slot ending in _data fills
 * rows, and Qt Test then calls the slot of the same stem once for each row. Rows for the client
 * describe what the server should answer through Route values, and errorOf() turns a thrown Error
 * into text, so success and failure are compared the same way. The answers() rows share one server
 * and replace its routes each time; the other client tests start their own, so the requests and
 * timing they look at are theirs alone.
 */
#include "net/address/http_client.h"
#include "net/address/http_response_reader.h"
#include "os/errors.h"
#include "os/quit_request.h"
#include "support/fake_echo_server.h"

#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace vantelo;
using namespace std::chrono_literals;
using test::TFakeEchoServer;
using Route = TFakeEchoServer::Route;
using Timing = TFakeEchoServer::Timing;
using Routes = QList<Route>;
// Test data columns are stored and fetched by meta type, so the list type is declared before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Routes)

namespace {

// The exact value expected in the Accept header; requestBytes() compares the request byte for
// byte, so even a changed blank here fails it.
const QByteArray ACCEPT = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// Sends no Content-Length, so the end of such a body is marked only by the server closing the
// connection.
Route ok(const QByteArray &path, const QByteArray &body)
{
    return {path, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body, Timing::Immediate};
}

// The location goes into the header untouched, which lets rows pass relative, absolute or
// unsupported targets. There is no body.
Route moved(const QByteArray &path, const QByteArray &location, int status = 302)
{
    return {path, "HTTP/1.0 " + QByteArray::number(status) + " Moved\r\nLocation: " + location + "\r\n\r\n",
            Timing::Immediate};
}

// A chain /r0 -> /r1 -> ... -> /r<count>, where the last one answers "end".
Routes chain(int count)
{
    // chain(5) gives six routes: /r0 to /r4 redirect and /r5 answers, so the client follows
    // exactly five redirections.
    Routes routes;
    for (int i = 0; i < count; ++i)
        routes << moved("/r" + QByteArray::number(i), "/r" + QByteArray::number(i + 1));
    routes << ok("/r" + QByteArray::number(count), "end");
    return routes;
}

// Builds running numbers, "0 1 2 ...", instead of one repeated byte, so a lost, doubled or shifted
// block shows up in the comparison. The last number is added whole, so the size may end slightly
// above 3 MiB.
QByteArray bigBody()
{
    QByteArray body;
    body.reserve(3 * 1024 * 1024);
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
        body += QByteArray::number(i) + ' ';
    return body;
}

// Finds a port that refuses connections by letting the system pick a free one and giving it back
// at once. Returns 0 if listening fails.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Must be read before close(), because a server that is not listening reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Runs the client and gives back the error text, or an empty text on success.
QString errorOf(THttpCli &client)
{
    // Only Error is turned into text; another exception type goes on to the caller. As empty text
    // means success, a test expecting success compares with an empty QString.
    try {
        client.Get();
        return {};
    } catch (const Error &e) {
        return e.text();
    }
}

} // namespace

// Qt Test finds the private slots through the meta object and runs them in the order of
// declaration, with initTestCase() ahead of the others.
class TestHttpClient final : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. If the server cannot listen, QVERIFY fails here and Qt Test does
    // not run the tests that depend on it.
    void initTestCase()
    {
        m_server = std::make_unique<TFakeEchoServer>();
        QVERIFY(m_server->listen());
    }

    // Each row gives a url, the server's routes, the client's limit and the expected outcome.
    // answers() fills in {base} and {closed} in the url and {port} in the error, but hands the
    // routes over as they stand. The body column counts only for rows without an error. The status
    // is 0 in rows that fail for a reason other than an HTTP error status, even where a redirect
    // or a 200 had already arrived.
    void answers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Routes>("routes");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Empty for success; a trailing "*" compares only what stands before it.
        QTest::addColumn<QString>("error");

        const QByteArray page = "<html><body>Current IP Address: 203.0.113.7</body></html>";
        const QString ip = QStringLiteral("{base}/ip");
        const int normal = 5000;

        QTest::newRow("200 body until close") << ip << Routes{ok("/ip", page)} << normal << page << 200 << "";
        // The connection stays open, so the client has to stop after the five announced bytes;
        // waiting for the close would end in a time-out.
        QTest::newRow("200 with length on a connection left open")
            << ip << Routes{{"/ip", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", Timing::KeepOpen}}
            << normal << QByteArray("hello") << 200 << "";
        // Neither a length nor a close marks the end here; the 204 status alone must tell the
        // client that no body follows.
        QTest::newRow("204 without body")
            << ip << Routes{{"/ip", "HTTP/1.0 204 No Content\r\n\r\n", Timing::KeepOpen}} << normal
            << QByteArray() << 204 << "";
        QTest::newRow("401 counts as success")
            << ip << Routes{{"/ip", "HTTP/1.0 401 Unauthorized\r\n\r\nip: 1.2.3.4", Timing::Immediate}}
            << normal << QByteArray("ip: 1.2.3.4") << 401 << "";
        QTest::newRow("407 counts as success")
            << ip << Routes{{"/ip", "HTTP/1.0 407 Proxy Authentication Required\r\n\r\nx", Timing::Immediate}}
            << normal << QByteArray("x") << 407 << "";
        // With no routes set, the expected 404 comes from the server's own reply to an unknown
        // path.
        QTest::newRow("404 gives its reason phrase")
            << ip << Routes{} << normal << QByteArray() << 404 << "Not Found";
        QTest::newRow("400 gives its reason phrase")
            << ip << Routes{{"/ip", "HTTP/1.0 400 Bad Request\r\n\r\n", Timing::Immediate}} << normal
            << QByteArray() << 400 << "Bad Request";
        // The error text is the phrase the server sent, not a standard one for 500, and the body
        // "oops" must not reach the stream.
        QTest::newRow("500 gives its own wording")
            << ip << Routes{{"/ip", "HTTP/1.0 500 Echo Service Down\r\n\r\noops", Timing::Immediate}} << normal
            << QByteArray() << 500 << "Echo Service Down";
        // With nothing after the code, the client has to build the text from the number.
        QTest::newRow("error status without reason phrase")
            << ip << Routes{{"/ip", "HTTP/1.0 503 \r\n\r\n", Timing::Immediate}} << normal << QByteArray()
            << 503 << "HTTP error 503";

        // The first answer has no length and its connection stays open, so the client must follow
        // Location as soon as the headers end. Reading that body first would run into the
        // time-out.
        QTest::newRow("redirect relative, body never ends")
            << ip
            << Routes{{"/ip", "HTTP/1.0 302 Found\r\nLocation: /final\r\n\r\nstill sending", Timing::KeepOpen},
                      ok("/final", "done")}
            << normal << QByteArray("done") << 200 << "";
        // "next" replaces the last path segment: /dir/ip becomes /dir/next. Resolved against the
        // root it would be /next, which has no route.
        QTest::newRow("redirect relative to the folder")
            << QStringLiteral("{base}/dir/ip") << Routes{moved("/dir/ip", "next"), ok("/dir/next", "done")}
            << normal << QByteArray("done") << 200 << "";
        QTest::newRow("redirect absolute")
            << ip << Routes{moved("/ip", "http://127.0.0.1:{port}/final"), ok("/final", "done")} << normal
            << QByteArray("done") << 200 << "";
        // Header names are compared without regard to case.
        QTest::newRow("redirect header in lower case")
            << ip << Routes{{"/ip", "HTTP/1.0 301 Moved\r\nlocation: /final\r\n\r\n", Timing::Immediate},
                            ok("/final", "done")}
            << normal << QByteArray("done") << 200 << "";
        // 302 is missing from the list because it is the default of moved() and other rows already
        // use it.
        for (int status : {301, 303, 307, 308}) {
            QTest::addRow("redirect %d", status)
                << ip << Routes{moved("/ip", "/final", status), ok("/final", "done")} << normal
                << QByteArray("done") << 200 << "";
        }
        // Without a target there is nothing to follow, so the 302 is handed over with its body
        // like a normal answer.
        QTest::newRow("3xx without Location is the answer")
            << ip << Routes{{"/ip", "HTTP/1.0 302 Found\r\n\r\nhere", Timing::Immediate}} << normal
            << QByteArray("here") << 302 << "";
        // Five is the highest number allowed; the next row needs a sixth redirection and fails.
        // Together they pin the limit from both sides.
        QTest::newRow("five redirections") << QStringLiteral("{base}/r0") << chain(5) << normal
                                           << QByteArray("end") << 200 << "";
        QTest::newRow("six redirections") << QStringLiteral("{base}/r0") << chain(6) << normal << QByteArray()
                                          << 0 << "Too many redirections (more than 5)";
        // The expected text is that of the redirection limit, so a loop ends by the same count as
        // a long chain.
        QTest::newRow("redirect loop") << ip << Routes{moved("/ip", "/ip")} << normal << QByteArray() << 0
                                       << "Too many redirections (more than 5)";
        QTest::newRow("redirect to ftp")
            << ip << Routes{moved("/ip", "ftp://127.0.0.1/ip")} << normal << QByteArray() << 0
            << "Redirection to \"ftp://127.0.0.1/ip\" cannot be followed: not an http:// address";
        QTest::newRow("redirect to https")
            << ip << Routes{moved("/ip", "https://127.0.0.1:{port}/ip")} << normal << QByteArray() << 0
            << "Redirection to \"https://127.0.0.1:{port}/ip\" cannot be followed: not an http:// address";

        QTest::newRow("chunked")
            << ip
            << Routes{{"/ip",
                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "9\r\nCurrent: \r\nb\r\n203.0.113.7\r\n0\r\n\r\n",
                       Timing::KeepOpen}}
            << normal << QByteArray("Current: 203.0.113.7") << 200 << "";
        // Only the first 64 * 1024 = 65536 bytes are kept, and cutting the body off still counts
        // as success, with or without an announced length.
        const QByteArray big = bigBody();
        QTest::newRow("megabytes until close are capped")
            << ip << Routes{ok("/ip", big)} << normal << big.left(64 * 1024) << 200 << "";
        QTest::newRow("megabytes with length are capped")
            << ip
            << Routes{{"/ip", "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big,
                       Timing::KeepOpen}}
            << normal << big.left(64 * 1024) << 200 << "";

        // The trailing "*" leaves the detail after the colon open, so its wording may change
        // without breaking these rows.
        QTest::newRow("status code not a number")
            << ip << Routes{{"/ip", "HTTP/1.0 abc OK\r\n\r\n", Timing::Immediate}} << normal << QByteArray() << 0
            << "Malformed answer from the server: *";
        QTest::newRow("not HTTP at all")
            << ip << Routes{{"/ip", "SSH-2.0-OpenSSH_9.2\r\n", Timing::Immediate}} << normal << QByteArray() << 0
            << "Malformed answer from the server: *";
        QTest::newRow("header line without colon")
            << ip << Routes{{"/ip", "HTTP/1.0 200 OK\r\nBroken header line\r\n\r\nx: 1", Timing::Immediate}}
            << normal << QByteArray() << 0 << "Malformed answer from the server: *";
        // "zz" is no hexadecimal number. As the connection stays open, the failure must come from
        // parsing and not from a close.
        QTest::newRow("bad chunk size")
            << ip << Routes{{"/ip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Timing::KeepOpen}}
            << normal << QByteArray() << 0 << "Malformed answer from the server: *";
        QTest::newRow("closed in the middle of the headers")
            << ip << Routes{{"/ip", "HTTP/1.0 200 OK\r\nContent-Ty", Timing::Immediate}} << normal << QByteArray()
            << 0 << "The connection was closed before the answer's headers ended";
        QTest::newRow("closed without a word") << ip << Routes{{"/ip", "", Timing::Immediate}} << normal
                                               << QByteArray() << 0
                                               << "The connection was closed before the answer's headers ended";
        // Five of 100 bytes arrive. The part received is not delivered: answers() expects the
        // stream unchanged.
        QTest::newRow("closed before the announced length")
            << ip << Routes{{"/ip", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", Timing::Immediate}}
            << normal << QByteArray() << 0 << "The connection was closed before the answer ended";

        // Pieces come 250 ms apart while the limit is 1000 ms, and the whole answer takes longer
        // than that. The row passes only if the limit applies to the silence between pieces and
        // not to the request as a whole.
        QTest::newRow("trickle slower than the limit in total")
            << ip << Routes{{"/ip", "HTTP/1.0 200 OK\r\n\r\nYour address: 198.51.100.4\n", Timing::Trickle}}
            << 1000 << QByteArray("Your address: 198.51.100.4\n") << 200 << "";
        QTest::newRow("silent server") << ip << Routes{{"/ip", "", Timing::Silent}} << 300 << QByteArray() << 0
                                       << "Request aborted on time-out";
        // The number in the text is the system's own error code, 111 being ECONNREFUSED on Linux,
        // so the row is tied to that platform.
        QTest::newRow("refused connection") << QStringLiteral("http://127.0.0.1:{closed}/ip") << Routes{} << normal
                                            << QByteArray() << 0 << "Connection refused (#111 in connect)";
        // Names under .invalid never resolve; a resolver without network gives up fast on them,
        // and the long limit keeps a slow one from turning this into a time-out.
        QTest::newRow("unresolvable host name")
            << QStringLiteral("http://vantelo-echo.invalid/ip") << Routes{} << 20000 << QByteArray() << 0
            << "Host name \"vantelo-echo.invalid\" not resolved";
        // A bad start address is worded "Cannot request", unlike a bad redirect target, which is
        // reported as a redirection that cannot be followed.
        QTest::newRow("not an http address") << QStringLiteral("ftp://127.0.0.1/ip") << Routes{} << normal
                                             << QByteArray() << 0
                                             << "Cannot request \"ftp://127.0.0.1/ip\": not an http:// address";
        QTest::newRow("no host") << QStringLiteral("http:///ip") << Routes{} << normal << QByteArray() << 0
                                 << "Cannot request \"http:///ip\": not an http:// address";
        // 70000 lies above 65535, the highest port, so the address is turned down as a whole.
        QTest::newRow("port out of range") << QStringLiteral("http://127.0.0.1:70000/") << Routes{} << normal
                                           << QByteArray() << 0
                                           << "Cannot request \"http://127.0.0.1:70000/\": not an http:// address";
    }
    void answers()
    {
        QFETCH(QString, url);
        QFETCH(Routes, routes);
        QFETCH(int, timeoutMs);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);

        const QString port = QString::number(m_server->port());
        // Asking for the url of an empty path gives the base, to which the rows add their own
        // path.
        url.replace(QLatin1String("{base}"), m_server->url({}));
        url.replace(QLatin1String("{closed}"), QString::number(closedPort()));
        error.replace(QLatin1String("{port}"), port);
        // Takes the place of the previous row's routes; rows with an empty list rely on that to
        // get a 404 for /ip.
        m_server->setRoutes(routes);
        // Matters only to routes with Timing::Trickle.
        m_server->setTrickle(250ms, 6);

        // Starts with content so that the last check can tell appending from overwriting.
        QByteArray received = "kept ";
        THttpCli client;
        client.URL = url;
        client.Timeout = std::chrono::milliseconds(timeoutMs);
        client.RcvdStream = &received;
        const QString actual = errorOf(client);
        // For "Malformed answer from the server: *" only the text before the star has to match;
        // the full actual text is printed on failure.
        if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(actual.startsWith(error.chopped(1)), qPrintable(actual));
        else
            QCOMPARE(actual, error);
        // Checked after failures as well, so the client must hold the right code even when Get()
        // throws.
        QCOMPARE(client.StatusCode(), status);
        // A failed request leaves the stream alone; a good one appends to it.
        QCOMPARE(received, error.isEmpty() ? "kept " + body : QByteArray("kept "));
    }

    // The second word of requestLine is also the path the server will answer, so expected lines
    // must hold exactly two blanks.
    void requestBytes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("requestLine");
        QTest::newRow("no path asks for the root") << "" << QByteArray("GET / HTTP/1.0");
        QTest::newRow("path") << "/ip" << QByteArray("GET /ip HTTP/1.0");
        QTest::newRow("path and query") << "/ip?format=text" << QByteArray("GET /ip?format=text HTTP/1.0");
        QTest::newRow("query without path") << "?format=text" << QByteArray("GET /?format=text HTTP/1.0");
        QTest::newRow("fragment stays home") << "/ip#top" << QByteArray("GET /ip HTTP/1.0");
        QTest::newRow("blank in path is escaped") << "/my ip" << QByteArray("GET /my%20ip HTTP/1.0");
    }
    // Uses its own server, so the recorded requests can only come from this row.
    void requestBytes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, requestLine);
        TFakeEchoServer server;
        QVERIFY(server.listen());
        // "GET /my%20ip HTTP/1.0" splits into three parts and gives "/my%20ip". A client sending
        // any other target would miss the route and already fail at errorOf().
        const QByteArray target = requestLine.split(' ').at(1);
        server.setRoutes({ok(target, "ok")});

        THttpCli client;
        client.URL = server.url(path);
        client.Timeout = 5s;
        QCOMPARE(errorOf(client), QString());
        // Guards the first() below, which needs a non-empty list.
        QCOMPARE(server.requests().size(), 1);
        // Pins the order of the headers, their line ends and the closing blank line. The server's
        // port is not the default one, so it belongs in Host.
        QCOMPARE(server.requests().first(), requestLine + "\r\n"
                                                + "Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"
                                                + "User-Agent: Mozilla/4.0\r\n"
                                                + "Accept: " + ACCEPT + "\r\n\r\n");
    }

    // Needs a server on port 80 itself, as only there may the port be left out of Host.
    void hostHeaderOmitsDefaultPort()
    {
        TFakeEchoServer server;
        // Taking a port this low often needs special rights, and it may be in use, so the test is
        // skipped and not failed.
        if (!server.listen(80))
            QSKIP("port 80 on 127.0.0.1 cannot be taken here");
        server.setRoutes({ok("/ip", "ok")});
        THttpCli client;
        client.URL = QStringLiteral("http://127.0.0.1/ip");
        client.Timeout = 5s;
        QCOMPARE(errorOf(client), QString());
        QCOMPARE(server.requests().size(), 1);
        // The line end right after the address is what proves that no ":80" follows.
        QVERIFY2(server.requests().first().contains("\r\nHost: 127.0.0.1\r\n"), server.requests().first().constData());
    }

    // Checks that the query of the Location reaches the second request, which the final body alone
    // would not show as directly.
    void redirectionRequestsFollowTheChain()
    {
        TFakeEchoServer server;
        QVERIFY(server.listen());
        server.setRoutes({moved("/ip", "/a/b?c=1"), ok("/a/b?c=1", "done")});
        THttpCli client;
        client.URL = server.url(QStringLiteral("/ip"));
        client.Timeout = 5s;
        QCOMPARE(errorOf(client), QString());
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(server.requests().at(1).startsWith("GET /a/b?c=1 HTTP/1.0\r\n"));
        // The phrase belongs to the last answer; the first one said "Moved".
        QCOMPARE(client.ReasonPhrase(), QStringLiteral("OK"));
    }

    // With following turned off, a 302 that does carry a Location is delivered as the result,
    // without an error. No route exists for /final, so following it would give a 404.
    void redirectionsNotFollowedWhenTurnedOff()
    {
        TFakeEchoServer server;
        QVERIFY(server.listen());
        server.setRoutes({{"/ip", "HTTP/1.0 302 Found\r\nLocation: /final\r\n\r\nmoved", Timing::Immediate}});
        QByteArray received;
        THttpCli client;
        client.URL = server.url(QStringLiteral("/ip"));
        client.FollowRelocation = false;
        client.RcvdStream = &received;
        QCOMPARE(errorOf(client), QString());
        QCOMPARE(client.StatusCode(), 302);
        QCOMPARE(received, QByteArray("moved"));
    }

    // Get() blocks its caller but must keep the event loop running, otherwise the timer could not
    // fire before it returns.
    void eventsRunDuringTheWait()
    {
        TFakeEchoServer server;
        QVERIFY(server.listen());
        server.setRoutes({{"/ip", "HTTP/1.0 200 OK\r\n\r\nslow", Timing::Trickle}});
        server.setTrickle(100ms, 4);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(20ms);
        THttpCli client;
        client.URL = server.url(QStringLiteral("/ip"));
        QCOMPARE(errorOf(client), QString());
        // The slow answer leaves time for more ticks at 20 ms; asking for just two keeps the test
        // steady on a busy machine.
        QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    }

    // The event loop inside Get() allows a second call on the same client. That call must be
    // refused at once while the first one finishes undisturbed.
    void secondGetDuringTheWaitIsRefused()
    {
        TFakeEchoServer server;
        QVERIFY(server.listen());
        server.setRoutes({{"/ip", "HTTP/1.0 200 OK\r\n\r\nfirst", Timing::Trickle}});
        server.setTrickle(100ms, 3);
        QByteArray received;
        THttpCli client;
        client.URL = server.url(QStringLiteral("/ip"));
        client.RcvdStream = &received;
        // Stays in place if the timer never fires during the wait, so the comparison below also
        // proves that the nested call took place.
        QString nested = QStringLiteral("not run");
        // Fires at 50 ms, while the answer is still coming in steps of 100 ms. The locals it
        // refers to are alive, as this function is itself waiting in Get().
        QTimer::singleShot(50ms, this, [&] { nested = errorOf(client); });
        QCOMPARE(errorOf(client), QString());
        QCOMPARE(nested, QStringLiteral("An HTTP request is already running on this client"));
        QCOMPARE(received, QByteArray("first"));
    }

    // Destroys the client from an event that runs inside its own Get(). The call must then end
    // with an Error and not touch the object again.
    void clientDestroyedDuringTheWait()
    {
        TFakeEchoServer server;
        QVERIFY(server.listen());
        server.setRoutes({{"/ip", "", Timing::Silent}});
        // On the heap because the timer's lambda deletes it during the request.
        auto *client = new THttpCli;
        client->URL = server.url(QStringLiteral("/ip"));
        client->Timeout = 10s;
        QTimer::singleShot(100ms, this, [&client] {
            delete client;
            client = nullptr;
        });
        // Were the wait not ended by the destruction, the time-out would end it instead.
        QCOMPARE(errorOf(*client), QStringLiteral("The request was cancelled"));
        // Shows that the lambda really ran; errorOf() holds its own reference, so clearing the
        // pointer does not affect it.
        QVERIFY(client == nullptr);
    }

    // A stop signal must not wait up to the time-out for a silent service.
    void quitRequestEndsTheWait_data()
    {
        QTest::addColumn<int>("afterMs"); // -1: already requested when the request starts
        QTest::newRow("during the wait") << 100;
        QTest::newRow("before the request") << -1;
    }
    void quitRequestEndsTheWait()
    {
        QFETCH(int, afterMs);
        // The quit flag outlives the test. A destructor clears it even when QCOMPARE leaves the
        // function early; left set, it would make later requests give up.
        struct Reset {
            ~Reset() { setQuitRequested(false); }
        } reset;
        TFakeEchoServer server;
        QVERIFY(server.listen());
        server.setRoutes({{"/ip", "", Timing::Silent}});
        THttpCli client;
        client.URL = server.url(QStringLiteral("/ip"));
        client.Timeout = 10s;
        // In the second row the flag is set before Get() starts, so the client has to look at it
        // and not merely wait for a change.
        if (afterMs < 0)
            setQuitRequested(true);
        else
            QTimer::singleShot(std::chrono::milliseconds(afterMs), this, [] { setQuitRequested(true); });
        // A time-out has a different text, so this also proves that the 10 s limit was not what
        // ended the wait.
        QCOMPARE(errorOf(client), QStringLiteral("The request was given up: the program is ending"));
    }

    // Feeding single bytes splits every line end and chunk size, 7 cuts at uneven places, and 4096
    // gives each answer in one piece.
    void readerTakesAnyPieceSize_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("body");
        // The chunk extension ";ext=1" and the trailer line must be skipped: 4 bytes "abcd" and 3
        // bytes "efg" make "abcdefg".
        const QByteArray chunked = "HTTP/1.1 200 Fine Thanks\r\nTransfer-Encoding: chunked\r\nX-A: b\r\n\r\n"
                                   "4\r\nabcd\r\n3;ext=1\r\nefg\r\n0\r\nTrailer: x\r\n\r\n";
        // X-Location must not be taken for Location, the first of two Location headers counts, and
        // the blanks around its value are dropped.
        const QByteArray redirect = "HTTP/1.0 307 Temporary Redirect\r\nX-Location: no\r\n"
                                    "Location:   http://example.test/next  \r\nLocation: /second\r\n"
                                    "Content-Length: 3\r\n\r\nabc";
        for (int size : {1, 7, 4096}) {
            QTest::addRow("chunked in pieces of %d", size) << chunked << 200 << QByteArray("Fine Thanks")
                                                           << QByteArray() << QByteArray("abcdefg");
            QTest::addRow("first Location in pieces of %d", size)
                << redirect << 307 << QByteArray("Temporary Redirect") << QByteArray("http://example.test/next")
                << QByteArray("abc");
        }
    }
    void readerTakesAnyPieceSize()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, body);
        // The row name ends in the piece size.
        const int size = QByteArray(QTest::currentDataTag()).split(' ').last().toInt();
        // The cap is far above both bodies, so it plays no part here.
        THttpResponseReader reader(1024);
        // The last piece may be shorter, since mid() stops at the end of the data.
        for (qsizetype at = 0; at < answer.size(); at += size)
            reader.feed(answer.mid(at, size));
        QVERIFY2(!reader.failed(), qPrintable(reader.errorText()));
        // finish() is not called: the zero chunk or the Content-Length must complete the message
        // by itself.
        QVERIFY(reader.messageComplete());
        QCOMPARE(reader.statusCode(), status);
        QCOMPARE(reader.reasonPhrase(), QString::fromLatin1(reason));
        QCOMPARE(reader.location(), location);
        QCOMPARE(reader.body(), body);
    }

    // The fed body has ten bytes, so the caps lie below, at and above its size. Zero and negative
    // caps must both give an empty body.
    void readerCapsTheBody_data()
    {
        QTest::addColumn<qsizetype>("cap");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("cap below the body") << qsizetype(4) << QByteArray("0123");
        QTest::newRow("cap equal to the body") << qsizetype(10) << QByteArray("0123456789");
        QTest::newRow("cap above the body") << qsizetype(100) << QByteArray("0123456789");
        QTest::newRow("zero cap") << qsizetype(0) << QByteArray();
        QTest::newRow("negative cap keeps nothing") << qsizetype(-5) << QByteArray();
    }
    void readerCapsTheBody()
    {
        QFETCH(qsizetype, cap);
        QFETCH(QByteArray, body);
        THttpResponseReader reader(cap);
        // The first piece brings four body bytes, so a cap of 4 is full exactly at its end and the
        // second piece must add nothing.
        reader.feed("HTTP/1.0 200 OK\r\n\r\n0123");
        reader.feed("456789");
        // Without a length only the end of the connection completes the message; reaching the cap
        // must not do so.
        QVERIFY(!reader.messageComplete());
        // Stands for the close of the connection, which turns a body without a length into a
        // complete one.
        reader.finish();
        QVERIFY(reader.messageComplete());
        QCOMPARE(reader.body(), body);
    }

private:
    // Created in initTestCase() and kept for the whole run; only answers() uses it.
    std::unique_ptr<TFakeEchoServer> m_server;
};

// Supplies a main() with an event loop for sockets and timers but without a GUI. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
