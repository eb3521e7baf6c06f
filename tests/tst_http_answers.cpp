// What the web server answers: every kind of request, good and bad, over a real connection
// on 127.0.0.1, and the connection kept or closed after it.

#include "net/server/http_request.h"
#include "net/server/http_server.h"
#include "os/atomic_file.h"
#include "os/unix_signals.h"
#include "support/raw_http.h"
#include "support/served_site.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// What the served files hold, under short names for the tables. SECRET is the text kept outside
// the served folder, which no answer may contain.
const QByteArray &HOME = ServedSite::HOME;
const QByteArray &SUB_HOME = ServedSite::SUB_HOME;
const QByteArray &NOTES = ServedSite::NOTES;
const QByteArray &DIGITS = ServedSite::DIGITS;
const QByteArray &SECRET = ServedSite::SECRET;
const QByteArray &SLIDE = ServedSite::SLIDE;

} // namespace

// The tests share one site on disk, but each run of a test function starts a server of its own, so
// no connection or count of requests carries over. Files that a test adds stay in the site; they
// have names that the table of answers does not ask for.
class TestHttpAnswers final : public QObject {
    Q_OBJECT

    ServedSite m_site;

private slots:
    void initTestCase()
    {
        // As the program's entry does: a client that resets a connection must not end the test.
        ignoreBrokenPipeSignal();
        // When this fails Qt Test runs none of the test functions, so they can take the site for
        // granted.
        QVERIFY(m_site.make());
    }

    // Each row is one request and what must come back. An empty bodyPart or bodyLacks is not
    // checked, which leaves the wording of most error pages open. The last column is tested by
    // using the connection again, not by reading a header.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArrayList>("headers");   // lines the answer must hold
        QTest::addColumn<QByteArray>("bodyPart");      // the body holds it
        QTest::addColumn<QByteArray>("bodyLacks");     // the body does not hold it
        QTest::addColumn<bool>("keepsConnection");

        // answers() compares header values whole, so a charset added to the type would fail the
        // rows that use these.
        const QByteArray html = "Content-Type: text/html";
        const QByteArray jpeg = "Content-Type: image/jpeg";
        QTest::newRow("root gives the folder's default.htm")
            << getRequest("/") << 200 << QByteArrayList {html, lengthLine(HOME), "Accept-Ranges: bytes"} << HOME << QByteArray() << true;
        QTest::newRow("slide as image/jpeg")
            << getRequest("/slide.jpg") << 200 << QByteArrayList {jpeg, lengthLine(SLIDE)} << SLIDE << QByteArray() << true;
        QTest::newRow("extension in capitals")
            << getRequest("/Photo.JPG") << 200 << QByteArrayList {jpeg} << SLIDE << QByteArray() << true;
        QTest::newRow("type from the MIME database")
            << getRequest("/notes.txt") << 200 << QByteArrayList {"Content-Type: text/plain"} << NOTES << QByteArray() << true;
        // A type the MIME database cannot tell still gets a Content-Type, this fallback.
        QTest::newRow("unknown extension")
            << getRequest("/data.qqzz") << 200 << QByteArrayList {"Content-Type: application/binary"} << DIGITS << QByteArray() << true;
        // The zero length must be stated: on a connection that stays open it tells the client that
        // the answer is complete.
        QTest::newRow("empty file")
            << getRequest("/nothing.txt") << 200 << QByteArrayList {"Content-Length: 0"} << QByteArray() << QByteArray() << true;
        // The dot-dots stand after the question mark. Were the query not cut off before the path
        // is checked, this would be refused as leaving the folder.
        QTest::newRow("query is not part of the path")
            << getRequest("/notes.txt?x=1&y=/../../z") << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        QTest::newRow("percent-encoded space")
            << getRequest("/a%20b.htm") << 200 << QByteArrayList {html} << HOME << QByteArray() << true;
        // The scheme and host in front are dropped, leaving /notes.txt.
        QTest::newRow("absolute-form target")
            << getRequest("http://127.0.0.1/notes.txt") << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        QTest::newRow("folder with slash gives its default.htm")
            << getRequest("/sub/") << 200 << QByteArrayList {html} << SUB_HOME << QByteArray() << true;
        // Answered with the page itself and status 200, not with a redirect to the name with a
        // slash.
        QTest::newRow("folder without slash gives its default.htm")
            << getRequest("/sub") << 200 << QByteArrayList {html} << SUB_HOME << QByteArray() << true;
        QTest::newRow("folder without default.htm is not listed")
            << getRequest("/empty/") << 404 << QByteArrayList {} << QByteArray("/empty/") << QByteArray() << true;
        // %3C and %3E are decoded to angle brackets for the lookup, so the name must be escaped
        // again before it goes into the page. Otherwise a link could put a script there.
        QTest::newRow("missing file named, escaped, on the page")
            << getRequest("/%3Cscript%3E.htm") << 404 << QByteArrayList {} << QByteArray("&lt;script&gt;.htm")
            << QByteArray("<script>") << true;
        // notes.txt is a file, so nothing can lie below it; that counts as missing, not as a
        // server error.
        QTest::newRow("file below a file")
            << getRequest("/notes.txt/x") << 404 << QByteArrayList {} << QByteArray() << QByteArray() << true;
        // Refused with 403, yet the request is well formed, so the connection stays open, unlike
        // after the 400 rows below.
        QTest::newRow("dot-dot out of the folder")
            << getRequest("/../outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        // The first ".." undoes "sub" and the second steps above the root, so counting a single
        // level is not enough.
        QTest::newRow("dot-dot out from a subfolder")
            << getRequest("/sub/../../outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        // Dot-dot as such is allowed; what counts is where the path ends up.
        QTest::newRow("dot-dot that stays inside")
            << getRequest("/sub/../notes.txt") << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        // %2e is a dot, so the check has to look at the decoded path.
        QTest::newRow("encoded dot-dot")
            << getRequest("/%2e%2e/outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        // Decoded this reads /sub/../../outside.txt. The hex digits come in both cases, %2f and
        // %2F.
        QTest::newRow("encoded slash between dot-dots")
            << getRequest("/sub%2f..%2f..%2Foutside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        // The backslash does not separate folders, so "..\outside.txt" is one odd file name that
        // does not exist: 404, not 403.
        QTest::newRow("backslash is a plain character here")
            << getRequest("/..\\outside.txt") << 404 << QByteArrayList {} << QByteArray() << SECRET << true;
        // The path itself stays inside the folder; only following the link shows that the file
        // does not.
        QTest::newRow("link to a file outside")
            << getRequest("/link-out.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        // Here the link is a folder in the middle of the path, so checking the last name alone
        // would miss it.
        QTest::newRow("link to a folder outside")
            << getRequest("/dir-out/outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("link that stays inside")
            << getRequest("/link-in.htm") << 200 << QByteArrayList {html} << HOME << QByteArray() << true;
        // The link's target is written as a full path, so the decision has to rest on where it
        // leads, not on how it is written.
        QTest::newRow("absolute link that stays inside")
            << getRequest("/link-abs.htm") << 200 << QByteArrayList {html} << SUB_HOME << QByteArray() << true;
        QTest::newRow("broken percent escape")
            << getRequest("/%zz") << 400 << QByteArrayList {"Connection: close"} << QByteArray() << QByteArray() << false;
        // One hex digit where two are needed, at the very end of the path, where a decoder must
        // not read on.
        QTest::newRow("percent escape cut short")
            << getRequest("/notes.txt%4") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        // C file functions end a name at a zero byte, so the file opened would not be the one that
        // was asked for.
        QTest::newRow("NUL byte in the path")
            << getRequest("/notes%00.txt") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("control byte in the path")
            << getRequest("/no\x01tes.txt") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("request line without a path")
            << QByteArray("GET\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("bad version")
            << QByteArray("GET / HTTP/x.1\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        // The length is given because the bytes include zeros. None of them ends a line, so the
        // server has to judge them without waiting for one.
        QTest::newRow("binary garbage")
            << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << 400 << QByteArrayList {}
            << QByteArray() << QByteArray() << false;
        QTest::newRow("header line too long")
            << getRequest("/", "X-Long: " + QByteArray(100000, 'a') + "\r\n") << 431 << QByteArrayList {}
            << QByteArray() << QByteArray() << false;
        // The head (request line and header) may hold MAX_HEAD_SIZE bytes, blank line included.
        const qsizetype headLimit = HttpRequestParser::MAX_HEAD_SIZE;
        // The fixed parts take 50 bytes here and the blank line's "\r\n\r\n" another 4, so a head
        // of size n gets n - 54 filler bytes and comes out at exactly n.
        const QByteArray fillStart = "GET /notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Fill: ";
        const auto filledHead = [&](qsizetype size) {
            return fillStart + QByteArray(size - fillStart.size() - 4, 'f') + "\r\n\r\n";
        };
        QTest::newRow("head of exactly the limit")
            << filledHead(headLimit) << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        QTest::newRow("head one byte past the limit")
            << filledHead(headLimit + 1) << 431 << QByteArrayList {"Connection: close"} << QByteArray() << QByteArray()
            << false;
        // No line end ever comes, so the limit must be applied to what has arrived and not to
        // finished lines.
        QTest::newRow("unfinished header past the limit")
            << QByteArray("GET / HTTP/1.1\r\nX-Long: " + QByteArray(70 * 1024, 'a')) << 431 << QByteArrayList {}
            << QByteArray() << QByteArray() << false;
        // Each line is 8 bytes, so the repeated lines come to about the limit by themselves and
        // the request line pushes the head past it. No single line is long: the sum is what
        // counts.
        QTest::newRow("many short header lines past the limit")
            << getRequest("/", QByteArray("X-A: b\r\n").repeated(headLimit / 8)) << 431 << QByteArrayList {} << QByteArray()
            << QByteArray() << false;
        QTest::newRow("target past the limit")
            << getRequest("/" + QByteArray(headLimit, 'a')) << 431 << QByteArrayList {} << QByteArray() << QByteArray()
            << false;
        // A line without a version is the form of HTTP/0.9. The answer must come after this one
        // line, since no header or blank line follows, and must not be the bare file.
        QTest::newRow("request line without a version")
            << QByteArray("GET /notes.txt\r\n") << 505 << QByteArrayList {"Connection: close"} << QByteArray()
            << NOTES << false;
        QTest::newRow("request line without a version, LF only")
            << QByteArray("GET /notes.txt\n") << 505 << QByteArrayList {} << QByteArray() << NOTES << false;
        QTest::newRow("version 0.9 named")
            << QByteArray("GET /notes.txt HTTP/0.9\r\n\r\n") << 505 << QByteArrayList {} << QByteArray() << NOTES
            << false;
        // The blank line is missing, so the refusal has to come from the request line alone.
        QTest::newRow("major version 2, header unfinished")
            << QByteArray("GET /notes.txt HTTP/2.0\r\nHost: 127.0.0.1\r\n") << 505 << QByteArrayList {} << QByteArray()
            << NOTES << false;
        QTest::newRow("major version 3")
            << QByteArray("GET / HTTP/3.0\r\n\r\n") << 505 << QByteArrayList {} << QByteArray() << QByteArray()
            << false;
        // The minor number does not matter within major version 1.
        QTest::newRow("HTTP/1.2 is served as 1.x")
            << QByteArray("GET /notes.txt HTTP/1.2\r\nHost: 127.0.0.1\r\n\r\n") << 200 << QByteArrayList {} << NOTES << QByteArray()
            << true;
        // The body is not read as a request of its own: the connection closes after the one
        // answer, and answers() checks that nothing follows it.
        QTest::newRow("PUT is not implemented")
            << QByteArray("PUT /notes.txt HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << 501
            << QByteArrayList {"Connection: close"} << QByteArray() << QByteArray() << false;
        // This row and those after it send no Host, which is an error in HTTP/1.1, yet expect 501:
        // the method is judged before the header.
        QTest::newRow("DELETE is not implemented")
            << QByteArray("DELETE /notes.txt HTTP/1.1\r\n\r\n") << 501 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("unknown method")
            << QByteArray("BREW /pot HTTP/1.1\r\n\r\n") << 501 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        // Methods are case-sensitive tokens: these name no method we implement.
        QTest::newRow("lower-case get")
            << QByteArray("get /notes.txt HTTP/1.1\r\n\r\n") << 501 << QByteArrayList {"Connection: close"}
            << QByteArray() << QByteArray() << false;
        QTest::newRow("mixed-case Get")
            << QByteArray("Get /notes.txt HTTP/1.1\r\n\r\n") << 501 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("method with a digit")
            << QByteArray("BREW2 /pot HTTP/1.1\r\n\r\n") << 501 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        // Dot, hyphen and exclamation mark are allowed in a method name, so this is a valid but
        // unknown method.
        QTest::newRow("method of token punctuation")
            << QByteArray("X-MY.VERB! / HTTP/1.1\r\n\r\n") << 501 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        // "@" may not stand in a method name. That makes the line malformed, hence 400 instead of
        // 501.
        QTest::newRow("method that is no token")
            << QByteArray("G@T / HTTP/1.1\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("method in quotes")
            << QByteArray("\"GET\" / HTTP/1.1\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        // POST finds nothing to run, so even a path with a file gives 404. Its 9 bytes of body
        // must still be consumed, or they would be taken for the start of the next request on the
        // kept connection.
        QTest::newRow("POST with a body")
            << QByteArray("POST /notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n\r\nname=test") << 404
            << QByteArrayList {} << QByteArray("/notes.txt") << QByteArray() << true;
        // Without a length the end of the body is unknown, so no later request could be found and
        // the connection closes.
        QTest::newRow("POST without Content-Length")
            << QByteArray("POST /notes.txt HTTP/1.1\r\n\r\n") << 400 << QByteArrayList {"Connection: close"}
            << QByteArray() << QByteArray() << false;
        QTest::newRow("POST chunked, without Content-Length")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << 400
            << QByteArrayList {} << QByteArray() << QByteArray() << false;
        // Content-Length still gives the size of the slide, although no byte of it follows.
        QTest::newRow("HEAD has the header without the body")
            << QByteArray("HEAD /slide.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << 200 << QByteArrayList {jpeg, lengthLine(SLIDE)}
            << QByteArray() << QByteArray() << true;
        // [rfc9112] 3.2: an HTTP/1.1 request names its host once; no request names two.
        QTest::newRow("HTTP/1.1 without Host")
            << QByteArray("GET /notes.txt HTTP/1.1\r\n\r\n") << 400 << QByteArrayList {"Connection: close"}
            << QByteArray() << NOTES << false;
        // getRequest already writes one Host line, so the line added here is the second.
        QTest::newRow("HTTP/1.1 with two Host lines")
            << getRequest("/notes.txt", "Host: example.org\r\n") << 400 << QByteArrayList {"Connection: close"}
            << QByteArray() << NOTES << false;
        QTest::newRow("HTTP/1.0 with two Host lines")
            << QByteArray("GET /notes.txt HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n") << 400 << QByteArrayList {}
            << QByteArray() << NOTES << false;
        // An empty value still counts as naming the host once.
        QTest::newRow("HTTP/1.1 with an empty Host")
            << QByteArray("GET /notes.txt HTTP/1.1\r\nHost:\r\n\r\n") << 200 << QByteArrayList {} << NOTES
            << QByteArray() << true;
        // HTTP/1.0 closes by default and needs no Host line; the next row shows that a client can
        // ask to keep the connection.
        QTest::newRow("HTTP/1.0 ends the connection")
            << QByteArray("GET /notes.txt HTTP/1.0\r\n\r\n") << 200 << QByteArrayList {"Connection: close"}
            << NOTES << QByteArray() << false;
        QTest::newRow("HTTP/1.0 asking to keep it")
            << QByteArray("GET /notes.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << 200
            << QByteArrayList {"Connection: keep-alive"} << NOTES << QByteArray() << true;
        QTest::newRow("HTTP/1.1 asking to close")
            << getRequest("/notes.txt", "Connection: close\r\n") << 200 << QByteArrayList {"Connection: close"} << NOTES
            << QByteArray() << false;
        // Both ends of a range are included: 0-3 is 4 bytes out of 10. The unwanted "4" shows that
        // the answer stops there.
        QTest::newRow("range from the start")
            << getRequest("/digits.txt", "Range: bytes=0-3\r\n") << 206
            << QByteArrayList {"Content-Range: bytes 0-3/10", "Content-Length: 4", "Content-Type: text/plain"}
            << QByteArray("0123") << QByteArray("4") << true;
        // The file has 10 bytes, so an open end means position 9.
        QTest::newRow("range to the end")
            << getRequest("/digits.txt", "Range: bytes=7-\r\n") << 206 << QByteArrayList {"Content-Range: bytes 7-9/10"}
            << QByteArray("789") << QByteArray("6") << true;
        // A number after the hyphen alone counts from the end: 10 - 2 = 8, so bytes 8 to 9.
        QTest::newRow("last bytes")
            << getRequest("/digits.txt", "Range: bytes=-2\r\n") << 206 << QByteArrayList {"Content-Range: bytes 8-9/10"}
            << QByteArray("89") << QByteArray("7") << true;
        // The end asked for, 100, is brought down to 9; a start inside the file is enough for 206.
        QTest::newRow("range past the end is cut")
            << getRequest("/digits.txt", "Range: bytes=8-100\r\n") << 206 << QByteArrayList {"Content-Range: bytes 8-9/10"}
            << QByteArray("89") << QByteArray("7") << true;
        // Position 10 is one past the last byte, so there is nothing to send. The answer still
        // tells the size, after the asterisk.
        QTest::newRow("range beyond the file")
            << getRequest("/digits.txt", "Range: bytes=10-\r\n") << 416 << QByteArrayList {"Content-Range: bytes */10"}
            << QByteArray() << QByteArray("0123") << true;
        // Even "the last 5 bytes" cannot be met when there are none.
        QTest::newRow("range of an empty file")
            << getRequest("/nothing.txt", "Range: bytes=-5\r\n") << 416 << QByteArrayList {"Content-Range: bytes */0"}
            << QByteArray() << QByteArray() << true;
        // Answering several ranges would need a multipart body; the whole file with status 200 is
        // sent instead.
        QTest::newRow("several ranges give the whole file")
            << getRequest("/digits.txt", "Range: bytes=0-1,4-5\r\n") << 200 << QByteArrayList {lengthLine(DIGITS)} << DIGITS
            << QByteArray() << true;
        // The end lies before the start, which makes the header invalid, and it is treated as
        // absent. A valid range past the end gives 416 instead.
        QTest::newRow("unreadable range is ignored")
            << getRequest("/digits.txt", "Range: bytes=5-2\r\n") << 200 << QByteArrayList {lengthLine(DIGITS)} << DIGITS
            << QByteArray() << true;
        // The date does not match the file, so the client holds part of another copy. Sending
        // bytes 0-3 would let it join pieces of two different files.
        QTest::newRow("range of an older copy gives the whole file")
            << getRequest("/digits.txt", "Range: bytes=0-3\r\nIf-Range: Thu, 01 Jan 1998 00:00:00 GMT\r\n") << 200
            << QByteArrayList {lengthLine(DIGITS)} << DIGITS << QByteArray() << true;
    }
    // Sends the row's request over a new connection, checks the answer, then checks what became of
    // the connection.
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArrayList, headers);
        QFETCH(QByteArray, bodyPart);
        QFETCH(QByteArray, bodyLacks);
        QFETCH(bool, keepsConnection);

        THttpServer server;
        m_site.configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        QVERIFY(client.connected());
        client.send(request);
        // An answer to HEAD states a length but has no body. The reader has to be told, or it
        // would wait for bytes that do not come.
        const bool head = request.startsWith("HEAD ");
        const auto response = client.readResponse(head);
        QVERIFY(response);
        QCOMPARE(response->status, status);
        for (const QByteArray &line : headers) {
            // Cut at the first colon: "Content-Range: bytes 0-3/10" gives the name and, without
            // its leading blank, the value.
            const qsizetype colon = line.indexOf(':');
            QCOMPARE(response->header(line.left(colon)), line.mid(colon + 1).trimmed());
        }
        // Checked for each row, errors included: an answer carries its date and does not name the
        // server software.
        QVERIFY(response->hasHeader("date"));
        QVERIFY(!response->hasHeader("server"));
        if (!bodyPart.isEmpty())
            QVERIFY2(response->body.contains(bodyPart), response->body.left(200).constData());
        if (!bodyLacks.isEmpty())
            QVERIFY(!response->body.contains(bodyLacks));
        if (head)
            QVERIFY(response->body.isEmpty());

        if (keepsConnection) {
            // A second request on the same connection proves more than a header would: the first
            // request was consumed to its last byte and its answer had the right length.
            client.send(getRequest("/notes.txt"));
            const auto next = client.readResponse();
            QVERIFY(next);
            QCOMPARE(next->status, 200);
            QCOMPARE(next->body, NOTES);
        } else {
            // After a refusal, leftover bytes of the request must not bring a second answer before
            // the connection closes.
            QVERIFY(client.waitClosed());
            QCOMPARE(client.takeReceived(), QByteArray());
        }
    }

    // "/" is the served folder's default document, whatever lies in its place.
    void rootOfFolder_data()
    {
        QTest::addColumn<QString>("page");   // what default.htm is: file, folder, link-out, none
        QTest::addColumn<int>("status");
        QTest::newRow("page written") << "file" << 200;
        QTest::newRow("page not written yet") << "none" << 404;
        // The folder itself is called default.htm; it is neither sent nor searched for a page of
        // its own.
        QTest::newRow("a folder in the page's place") << "folder" << 404;
        QTest::newRow("a link out of the folder in its place") << "link-out" << 403;
    }
    void rootOfFolder()
    {
        QFETCH(QString, page);
        QFETCH(int, status);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString site = dir.filePath(QStringLiteral("site"));
        const QString target = site + QStringLiteral("/default.htm");
        QVERIFY(QDir().mkpath(site));
        // This file lies beside the served folder, not in it, and is what the link in the last row
        // points to.
        QFile outside(dir.filePath(QStringLiteral("outside.htm")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(SECRET);
        outside.close();
        if (page == QLatin1String("file")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(HOME);
        } else if (page == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(target));
        } else if (page == QLatin1String("link-out")) {
            QVERIFY(QFile::link(outside.fileName(), target));
        }

        THttpServer server;
        m_site.configure(server);
        // Set after configure() so that this folder is the one served, and before Start().
        server.DocDir = site;
        server.Start();
        const auto response = fetchOnce(server.boundPort(), getRequest("/"));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QVERIFY(!response->body.contains(SECRET));
        if (status == 200)
            QCOMPARE(response->body, HOME);
    }

    // HTTP dates have whole seconds, file times have milliseconds. The file counts as unchanged
    // while it is at most one second newer than the date sent: 12:00:00.500 against 12:00:00 is
    // 0.5 s, so 304; against 11:59:59 it is 1.5 s, so 200.
    void conditionalGet_data()
    {
        QTest::addColumn<int>("fileMs");          // milliseconds of the file's modification time
        QTest::addColumn<QByteArray>("since");   // If-Modified-Since
        QTest::addColumn<int>("status");
        // The file is from 2024-01-01 12:00:00 UTC plus fileMs.
        QTest::newRow("same as Last-Modified") << 500 << QByteArray("Mon, 01 Jan 2024 12:00:00 GMT") << 304;
        QTest::newRow("later than the file") << 500 << QByteArray("Wed, 01 Jan 2025 00:00:00 GMT") << 304;
        // The difference is exactly one second, the last value that still gives 304.
        QTest::newRow("one second before a whole-second file") << 0 << QByteArray("Mon, 01 Jan 2024 11:59:59 GMT") << 304;
        QTest::newRow("more than one second before the file") << 500 << QByteArray("Mon, 01 Jan 2024 11:59:59 GMT") << 200;
        QTest::newRow("an hour before the file") << 0 << QByteArray("Mon, 01 Jan 2024 11:00:00 GMT") << 200;
        // The year has two digits here, and 24 must be read as 2024.
        QTest::newRow("RFC 850 form") << 500 << QByteArray("Monday, 01-Jan-24 12:00:00 GMT") << 304;
        // This form names no time zone and is taken as UTC; a single-digit day is padded with a
        // blank.
        QTest::newRow("asctime form") << 500 << QByteArray("Mon Jan  1 12:00:00 2024") << 304;
        // What follows the semicolon is ignored; the date before it decides.
        QTest::newRow("old browser's length suffix") << 500 << QByteArray("Mon, 01 Jan 2024 12:00:00 GMT; length=31") << 304;
        // A date that cannot be read counts as no condition at all, so the file is sent.
        QTest::newRow("unreadable date") << 500 << QByteArray("yesterday") << 200;
        QTest::newRow("impossible date") << 500 << QByteArray("Mon, 31 Feb 2024 12:00:00 GMT") << 200;
    }
    void conditionalGet()
    {
        QFETCH(int, fileMs);
        QFETCH(QByteArray, since);
        QFETCH(int, status);
        QVERIFY(m_site.write(QStringLiteral("dated.htm"), HOME));
        // Writing the file gives it the current time, so the date has to be set afterwards, anew
        // for each row.
        QVERIFY(m_site.setModified(QStringLiteral("dated.htm"), QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0, fileMs), Qt::UTC)));

        THttpServer server;
        m_site.configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        client.send(getRequest("/dated.htm", "If-Modified-Since: " + since + "\r\n"));
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        // The milliseconds are cut off, not rounded up, and a 304 carries the header as well.
        QCOMPARE(response->header("last-modified"), QByteArray("Mon, 01 Jan 2024 12:00:00 GMT"));
        QCOMPARE(response->body, status == 304 ? QByteArray() : HOME);
        // A 304 has no body; the next answer shows that the connection is still in step.
        client.send(getRequest("/notes.txt"));
        const auto next = client.readResponse();
        QVERIFY(next);
        QCOMPARE(next->body, NOTES);
    }

    // The verdict on a request must not depend on how its bytes were cut.
    void requestLineInPieces_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("piece");   // bytes sent at a time
        QTest::addColumn<int>("status");
        QTest::newRow("unknown method") << QByteArray("BREW / HTTP/1.1\r\n\r\n") << 1 << 501;
        // The method begins like a known one, so it must not be accepted or refused before the
        // whole word is there.
        QTest::newRow("unknown method sharing a known prefix") << QByteArray("PATCHX / HTTP/1.1\r\n\r\n") << 1 << 501;
        // The slash arrives inside the method, where it is not allowed, so this is a malformed
        // line and not an unknown method.
        QTest::newRow("garbled line") << QByteArray("br3w/ HTTP/1.1\r\n\r\n") << 1 << 400;
        QTest::newRow("lower-case method") << QByteArray("get / HTTP/1.1\r\n\r\n") << 1 << 501;
        QTest::newRow("known method") << QByteArray("GET /notes.txt HTTP/1.1\r\nHost: x\r\n\r\n") << 1 << 200;
        QTest::newRow("no version") << QByteArray("GET /notes.txt\r\n") << 1 << 505;
        const QByteArray start = "GET /notes.txt HTTP/1.1\r\nHost: x\r\nX-Fill: ";
        // As in answers_data: the 4 is the closing "\r\n\r\n", so start, filler and ending add up
        // to exactly the limit.
        const qsizetype fill = HttpRequestParser::MAX_HEAD_SIZE - start.size() - 4;
        // Sent 1000 bytes at a time, because single bytes with a pause after each would take very
        // long for a head of this size.
        QTest::newRow("head of exactly the limit") << start + QByteArray(fill, 'f') + "\r\n\r\n" << 1000 << 200;
        QTest::newRow("head one byte past the limit") << start + QByteArray(fill + 1, 'f') + "\r\n\r\n" << 1000 << 431;
    }
    void requestLineInPieces()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, piece);
        QFETCH(int, status);
        THttpServer server;
        m_site.configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        for (qsizetype at = 0; at < request.size(); at += piece) {
            client.send(request.mid(at, piece));
            // The pause lets the server read each piece by itself; without it the system could
            // join several into one.
            QTest::qWait(2);
        }
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        // The refusals end the connection here too, just as when the request arrives whole.
        if (status != 200)
            QVERIFY(client.waitClosed());
    }

    // A browser holds a copy and asks with its Last-Modified; a picture published more
    // than a second later must come again.
    void newerFileIsSentAgain()
    {
        // A whole second, so the Last-Modified the server sends loses nothing.
        const QDateTime first(QDate(2024, 3, 1), QTime(8, 0, 0), Qt::UTC);
        QVERIFY(m_site.write(QStringLiteral("shown.jpg"), SLIDE));
        QVERIFY(m_site.setModified(QStringLiteral("shown.jpg"), first));
        THttpServer server;
        m_site.configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());

        client.send(getRequest("/shown.jpg"));
        const auto original = client.readResponse();
        QVERIFY(original);
        // The server's own words are sent back, as a browser does, so the two requests below also
        // prove that it understands the date it writes.
        const QByteArray held = original->header("last-modified");
        client.send(getRequest("/shown.jpg", "If-Modified-Since: " + held + "\r\n"));
        const auto unchanged = client.readResponse();
        QVERIFY(unchanged);
        QCOMPARE(unchanged->status, 304);

        const QByteArray next = patterned(2500, 'a');
        QCOMPARE(writeFileAtomically(m_site.root() + QStringLiteral("/shown.jpg"), next), 0);
        // The new file would have the current time, so it is dated 1.2 s after the first one: just
        // over the one second that still counts as unchanged.
        QVERIFY(m_site.setModified(QStringLiteral("shown.jpg"), first.addMSecs(1200)));
        client.send(getRequest("/shown.jpg", "If-Modified-Since: " + held + "\r\n"));
        const auto changed = client.readResponse();
        QVERIFY(changed);
        QCOMPARE(changed->status, 200);
        QCOMPARE(changed->body, next);
    }

    void pipelinedRequestsAnsweredInOrder()
    {
        THttpServer server;
        m_site.configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        // All six requests go out before any answer is read. The first asks for a large file, so
        // the others wait in the server while it is being sent, and none may be lost or overtake
        // it.
        client.send(getRequest("/large.bin") + getRequest("/notes.txt") + getRequest("/missing") + getRequest("/digits.txt", "Range: bytes=1-2\r\n")
                    + "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + getRequest("/"));
        // One entry for each request, in order. The first body is 1 << 20 = 1048576 bytes; the
        // empty one beside 404 is not compared.
        const QList<QPair<int, QByteArray>> expected {
            {200, patterned(1 << 20, 'a')}, {200, NOTES}, {404, {}}, {206, "12"}, {200, {}}, {200, HOME}};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Index 4 is the HEAD request, whose answer must be read without waiting for a body.
            const auto response = client.readResponse(i == 4);
            QVERIFY(response);
            QCOMPARE(response->status, expected[i].first);
            if (expected[i].first != 404)
                QCOMPARE(response->body, expected[i].second);
        }
        QVERIFY(!client.isClosed());
    }

    void requestLimitClosesConnection()
    {
        THttpServer server;
        m_site.configure(server);
        // Pins the default, because the loops below are written for 100 answers.
        QCOMPARE(server.MaxRequestsKeepAlive, 100);
        server.Start();
        RawHttpClient client(server.boundPort());
        QByteArray requests;
        // One request more than the limit, so that the last one is already waiting when the
        // connection closes.
        for (int i = 0; i < 101; ++i)
            requests += getRequest("/digits.txt");
        client.send(requests);
        for (int i = 1; i <= 100; ++i) {
            const auto response = client.readResponse();
            QVERIFY2(response, qPrintable(QStringLiteral("answer %1").arg(i)));
            QCOMPARE(response->body, DIGITS);
            // HTTP/1.1 keeps a connection without saying so, hence no header on answers 1 to 99.
            // The hundredth announces the end.
            QCOMPARE(response->header("connection"), i == 100 ? QByteArray("close") : QByteArray());
        }
        QVERIFY(client.waitClosed());
        // The request numbered 101 gets no answer, not even part of one.
        QCOMPARE(client.takeReceived(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestHttpAnswers)
#include "tst_http_answers.moc"
