// The viewer code: what the gate decides for a request, where it sends a viewer on, how
// often an address may guess, and the gate in front of a real server, against hostile input.

#include "net/server/code_tries.h"
#include "net/server/file_handler.h"
#include "net/server/http_server.h"
#include "net/server/http_stream.h"
#include "net/server/viewer_gate.h"
#include "support/raw_http.h"
#include "support/served_site.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace vantelo;
using namespace vantelo::test;

namespace {

// The leading zero matters: a code turned into a number and back would lose it and no longer
// match.
const QByteArray CODE = "042917";
const QByteArray SECRET = "the secret of this run";
const QByteArray OTHER_SECRET = "the secret of another run";
// Serves the tests that start no server; those that do start one work with the port it was bound
// to.
constexpr quint16 PORT = 8080;

// Feeds the raw bytes to the parser in one go. The request is returned even when the parser did
// not finish, so the caller has to check `complete` before relying on it.
HttpRequest parsed(const QByteArray &raw, bool *complete)
{
    HttpRequestParser parser;
    *complete = parser.feed(raw.constData(), raw.size()).status == HttpRequestParser::Status::Complete;
    return parser.request();
}

// `extra` holds whole header lines, each with its own line break at the end. Content-Length is
// counted from the body, so the parser knows where the request ends.
QByteArray post(const QByteArray &target, const QByteArray &body, const QByteArray &extra = {})
{
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extra
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray head(const QByteArray &target, const QByteArray &extra = {})
{
    return "HEAD " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

// A request's placeholders filled for a port: $cookie the cookie the gate gives, $otherPort
// the one another port's gate gives, $otherRun the one another run gives, $oldCode the one
// given for another code.
QByteArray withCookies(QByteArray request, quint16 port)
{
    // Each placeholder changes one thing. The cookies of another run and of another code keep this
    // port's cookie name, so the gate finds them and has to turn them down by their value; the one
    // for another port differs in name and value.
    const auto cookie = [](quint16 at, const QByteArray &code, const QByteArray &secret) {
        const GateSettings settings {code, secret, at};
        return admissionCookieName(at) + '=' + admissionToken(settings);
    };
    // The rows are written before a server has its port, so cookies can be filled in only now. No
    // placeholder is the beginning of another, so the order of these replacements does not matter,
    // and a request without any passes through unchanged.
    request.replace("$cookie", cookie(port, CODE, SECRET));
    request.replace("$otherPort", cookie(port + 1, CODE, SECRET));
    request.replace("$otherRun", cookie(port, CODE, OTHER_SECRET));
    request.replace("$oldCode", cookie(port, "111111", SECRET));
    return request;
}

// "/events" answered with an event stream that starts with "hello\n"; the rest by the files.
class EventsHandler final : public IRequestHandler {
public:
    // Holds a share of the file handler, which therefore lives on after the gate has taken its
    // place in the server.
    explicit EventsHandler(std::shared_ptr<IRequestHandler> files) : m_files(std::move(files)) {}

    HttpAnswer answer(const HttpRequest &request, RequestContext &context) override
    {
        if (request.target != "/events")
            return m_files->answer(request, context);
        auto stream = std::make_shared<HttpStream>();
        // Put into the stream before the answer is returned; a client that has read it knows that
        // its stream is running.
        stream->send("hello\n");
        streams.push_back(stream);
        return answerStream("text/event-stream", stream, request.isHead(), context.line);
    }

    // Shared with the server, so a test can still ask a stream whether it is open after its
    // connection has gone. Each request for "/events" adds one at the end.
    std::vector<std::shared_ptr<HttpStream>> streams;

private:
    std::shared_ptr<IRequestHandler> m_files;
};

// What a row does before its request.
enum class Before {
    Nothing,
    ThousandWrongCodes,        // from 127.0.0.1, while others come and go
    CodeChangedUnderStreams,   // a viewer with the cookie streams, another waits at the form
};

} // namespace

// Lets the test tables carry these enums as columns. The macro has to stand at global scope and
// ahead of the first use of the type in a table.
Q_DECLARE_METATYPE(GateVerdict::Kind)
Q_DECLARE_METATYPE(Before)

class TestViewerGate final : public QObject {
    Q_OBJECT

    ServedSite m_site;

private slots:
    // One site serves the whole run; if it cannot be made, Qt Test leaves out the test functions
    // that need it.
    void initTestCase() { QVERIFY(m_site.make()); }

    // `mayTry` is handed in as a plain value, so the verdict is tested without a clock or a count
    // of guesses. `location` stays empty for Open, where the request simply goes on; otherwise it
    // is the request's target without its code.
    void judge_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("mayTry");
        QTest::addColumn<GateVerdict::Kind>("kind");
        QTest::addColumn<QByteArray>("location");

        using K = GateVerdict::Kind;
        // Builds a whole header line: 8 characters of "Cookie: ", then name and token, then 2 of
        // line break. Rows below cut the line by these lengths.
        const auto cookie = [](const QByteArray &code, const QByteArray &secret, quint16 port) {
            return "Cookie: " + admissionCookieName(port) + '=' + admissionToken({code, secret, port}) + "\r\n";
        };
        const QByteArray right = cookie(CODE, SECRET, PORT);

        // An empty code switches the gate off, so in the next row a code in the query is not even
        // judged.
        QTest::newRow("no code set: everything goes on") << QByteArray() << getRequest("/slide.jpg") << true << K::Open << QByteArray();
        QTest::newRow("no code set: a code given goes on too") << QByteArray() << getRequest("/?code=1") << true << K::Open << QByteArray();
        QTest::newRow("nothing given") << CODE << getRequest("/") << true << K::Form << QByteArray("/");
        QTest::newRow("the picture, nothing given") << CODE << getRequest("/slide.jpg") << true << K::Form << QByteArray("/slide.jpg");
        QTest::newRow("right code in the query") << CODE << getRequest("/?code=042917") << true << K::Admit << QByteArray("/");
        QTest::newRow("right code, the other query parts kept")
            << CODE << getRequest("/live?a=1&code=042917&b=2") << true << K::Admit << QByteArray("/live?a=1&b=2");
        // The escapes are the ASCII codes of the six digits; the value is decoded before it is
        // compared.
        QTest::newRow("right code percent-encoded") << CODE << getRequest("/?code=%30%34%32%39%31%37") << true << K::Admit << QByteArray("/");
        // In a form's encoding a plus stands for a space, as %20 does, so both ends are trimmed
        // after decoding.
        QTest::newRow("right code with spaces around") << CODE << getRequest("/?code=+042917%20") << true << K::Admit << QByteArray("/");
        QTest::newRow("right code posted") << CODE << post("/slide.jpg", "code=042917") << true << K::Admit << QByteArray("/slide.jpg");
        QTest::newRow("right code posted among other fields") << CODE << post("/", "x=1&code=042917") << true << K::Admit << QByteArray("/");
        // The two places disagree on purpose: Admit can come only from the body.
        QTest::newRow("posted code counts before the query's")
            << CODE << post("/?code=000000", "code=042917") << true << K::Admit << QByteArray("/");
        QTest::newRow("HEAD with the right code") << CODE << head("/?code=042917") << true << K::Admit << QByteArray("/");
        QTest::newRow("wrong code") << CODE << getRequest("/?code=000000") << true << K::Wrong << QByteArray("/");
        QTest::newRow("wrong code posted") << CODE << post("/", "code=000000") << true << K::Wrong << QByteArray("/");
        // Seven digits here and five in the next row: sharing a beginning with the code is not
        // enough, whichever of the two is longer.
        QTest::newRow("right code and a digit more") << CODE << getRequest("/?code=0429170") << true << K::Wrong << QByteArray("/");
        QTest::newRow("right code less its last digit") << CODE << getRequest("/?code=04291") << true << K::Wrong << QByteArray("/");
        QTest::newRow("right code in another case of letters")
            << QByteArray("abc123") << getRequest("/?code=ABC123") << true << K::Wrong << QByteArray("/");
        // A field that is present but empty counts as a code given, and so is Wrong; with no field
        // at all the verdict would be Form.
        QTest::newRow("empty code") << CODE << getRequest("/?code=") << true << K::Wrong << QByteArray("/");
        // The first of two fields decides, so one request cannot carry a second guess behind the
        // first.
        QTest::newRow("two codes, a wrong one first")
            << CODE << getRequest("/?code=000000&code=042917") << true << K::Wrong << QByteArray("/");
        // A code that is given is judged before the cookie is considered, so even an admitted
        // viewer gets Wrong for it.
        QTest::newRow("wrong code with the cookie") << CODE << getRequest("/?code=000000", right) << true << K::Wrong << QByteArray("/");
        // Field names are compared with their case. As this one is not the code's field, it also
        // stays in the location.
        QTest::newRow("a field named otherwise") << CODE << getRequest("/?Code=042917") << true << K::Form << QByteArray("/?Code=042917");
        QTest::newRow("code in a header of its own") << CODE << getRequest("/", "X-Viewer-Code: 042917\r\n") << true << K::Form << QByteArray("/");
        // The code stands as the password behind an empty user name; the gate takes no notice of
        // this header.
        QTest::newRow("code as basic authentication")
            << CODE << getRequest("/", "Authorization: Basic " + QByteArray(":042917").toBase64() + "\r\n") << true << K::Form << QByteArray("/");
        QTest::newRow("code in the path") << CODE << getRequest("/042917/slide.jpg") << true << K::Form << QByteArray("/042917/slide.jpg");
        QTest::newRow("code as a path segment like a field") << CODE << getRequest("/code=042917") << true << K::Form << QByteArray("/code=042917");
        QTest::newRow("code as a cookie of its own") << CODE << getRequest("/", "Cookie: code=042917\r\n") << true << K::Form << QByteArray("/");
        QTest::newRow("the cookie") << CODE << getRequest("/slide.jpg", right) << true << K::Open << QByteArray();
        // mid() starts behind the 8 characters of "Cookie: ", and the 10 taken off the length are
        // those plus the line break, which leaves name=token to set between two other cookies.
        QTest::newRow("the cookie among others")
            << CODE << getRequest("/", "Cookie: theme=dark; " + right.mid(8, right.size() - 10) + "; lang=en\r\n") << true << K::Open << QByteArray();
        QTest::newRow("the cookie on a second Cookie line")
            << CODE << getRequest("/", "Cookie: theme=dark\r\n" + right) << true << K::Open << QByteArray();
        QTest::newRow("cookie for another port") << CODE << getRequest("/", cookie(CODE, SECRET, PORT + 1)) << true << K::Form << QByteArray("/");
        // The name is right and the token is not, which shows that the port is bound into the
        // token and not just into the name.
        QTest::newRow("another port's value under this port's name")
            << CODE << getRequest("/", "Cookie: " + admissionCookieName(PORT) + '=' + admissionToken({CODE, SECRET, PORT + 1}) + "\r\n")
            << true << K::Form << QByteArray("/");
        QTest::newRow("cookie of another run") << CODE << getRequest("/", cookie(CODE, OTHER_SECRET, PORT)) << true << K::Form << QByteArray("/");
        QTest::newRow("cookie of the old code") << CODE << getRequest("/", cookie("111111", SECRET, PORT)) << true << K::Form << QByteArray("/");
        // Takes off the line break and the token's last two characters, then puts the line break
        // back, so the header is well formed and only the value is too short.
        QTest::newRow("the cookie cut short") << CODE << getRequest("/", right.chopped(4) + "\r\n") << true << K::Form << QByteArray("/");
        QTest::newRow("the cookie's name with no value") << CODE << getRequest("/", "Cookie: " + admissionCookieName(PORT) + "\r\n") << true << K::Form << QByteArray("/");
        // With no tries left even the right code gets TooMany, so the answer does not tell a hit
        // from a miss. The two rows after this show that requests without a code are judged as
        // usual.
        QTest::newRow("no tries left: the right code is not looked at")
            << CODE << getRequest("/?code=042917") << false << K::TooMany << QByteArray("/");
        QTest::newRow("no tries left: nothing given meets the form") << CODE << getRequest("/") << false << K::Form << QByteArray("/");
        QTest::newRow("no tries left: the cookie still goes on") << CODE << getRequest("/", right) << false << K::Open << QByteArray();
        // The padding alone fills the kept size, and the 16 characters before it push the body
        // past the limit. The parser must still report a complete request, yet the code at the
        // front does not count.
        QTest::newRow("a posted form past the kept size")
            << CODE << post("/", "code=042917&pad=" + QByteArray(HttpRequestParser::MAX_BODY_KEPT, 'x')) << true << K::Form << QByteArray("/");
    }
    void judge()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, request);
        QFETCH(bool, mayTry);
        QFETCH(GateVerdict::Kind, kind);
        QFETCH(QByteArray, location);
        bool complete = false;
        const HttpRequest parsedRequest = parsed(request, &complete);
        // Judging a request that was cut off would test the parser's leftovers, not the gate.
        QVERIFY(complete);
        const GateVerdict verdict = judgeRequest(parsedRequest, {code, SECRET, PORT}, mayTry);
        QCOMPARE(int(verdict.kind), int(kind));
        QCOMPARE(verdict.location, location);
    }

    // Where a viewer is sent on, or the form posts to: always a path of this server.
    void locationWithoutCode_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("the folder") << QByteArray("/") << QByteArray("/");
        QTest::newRow("the code alone") << QByteArray("/?code=1") << QByteArray("/");
        QTest::newRow("the code first") << QByteArray("/live?code=1&x=2") << QByteArray("/live?x=2");
        QTest::newRow("the code last") << QByteArray("/a?x=1&code=1") << QByteArray("/a?x=1");
        // Each field with that name goes, and when nothing is left the question mark goes as well.
        QTest::newRow("every code") << QByteArray("/a?code=1&code=2") << QByteArray("/a");
        QTest::newRow("a code without a value") << QByteArray("/a?code") << QByteArray("/a");
        // %63 is the letter c: names are decoded before they are compared, so an escaped spelling
        // does not leave the code in the address.
        QTest::newRow("a code with its name escaped") << QByteArray("/a?%63ode=1") << QByteArray("/a");
        QTest::newRow("empty parts dropped") << QByteArray("/a?x=1&&y=2&") << QByteArray("/a?x=1&y=2");
        // Browsers read a location that begins with two slashes as the name of another host. The
        // target is not repaired but replaced as a whole by "/".
        QTest::newRow("another host") << QByteArray("//evil.example/?code=1") << QByteArray("/");
        // Browsers treat a backslash here like a slash, so this is the same case as the row above.
        QTest::newRow("another host behind a backslash") << QByteArray("/\\evil.example/") << QByteArray("/");
        // Browsers drop tabs from an address, which would turn this one into two slashes and a
        // host. Escaped as %09, the tab stays part of the path.
        QTest::newRow("another host behind a tab") << QByteArray("/\t/evil.example/") << QByteArray("/%09/evil.example/");
        // Sent raw, the line break would end the Location header and begin a Set-Cookie line;
        // escaped, it is just part of the path.
        QTest::newRow("a line break") << QByteArray("/a\r\nSet-Cookie: x=1") << QByteArray("/a%0D%0ASet-Cookie:%20x=1");
        QTest::newRow("an absolute target") << QByteArray("http://evil.example/a?code=1") << QByteArray("/");
        QTest::newRow("an asterisk") << QByteArray("*") << QByteArray("/");
        QTest::newRow("nothing") << QByteArray() << QByteArray("/");
        // The two UTF-8 bytes of the accented letter are escaped one by one.
        QTest::newRow("beyond ASCII") << QByteArray("/caf\xc3\xa9?code=1") << QByteArray("/caf%C3%A9");
        // Existing escapes must not be decoded and written out plain: %2F would become a path
        // separator and %26 would split the query.
        QTest::newRow("escapes kept as sent") << QByteArray("/a%2Fb?q=%26") << QByteArray("/a%2Fb?q=%26");
    }
    void locationWithoutCode()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, location);
        QCOMPARE(targetWithoutCode(target), location);
    }

    void cookieLine()
    {
        const GateSettings settings {CODE, SECRET, PORT};
        const QByteArray line = admissionCookie(settings);
        // The port is part of the cookie's name because browsers do not keep cookies apart by
        // port; two servers on one host would otherwise overwrite each other's.
        QVERIFY(line.startsWith("vantelo-8080=" + admissionToken(settings) + ';'));
        QVERIFY(line.contains("; HttpOnly"));
        QVERIFY(line.contains("; SameSite=Strict"));
        QVERIFY(line.contains("; Path=/"));
        // For the browser's session only.
        QVERIFY(!line.contains("Expires") && !line.contains("Max-Age"));
        // The cookie gives nothing away: not the code, and not the same for two runs.
        QVERIFY(!admissionToken(settings).contains(CODE));
        // Code and port are equal on both sides, so the secret alone has to make the difference.
        QVERIFY(admissionToken(settings) != admissionToken({CODE, OTHER_SECRET, PORT}));
        QVERIFY(newGateSecret() != newGateSecret());
    }

    // Ten wrong codes a minute per address (the rule the README states).
    void tries_data()
    {
        // `addresses` caps how many addresses are remembered. Times are passed in as numbers, so a
        // minute goes by without any waiting.
        QTest::addColumn<int>("addresses");
        QTest::addColumn<QList<int>>("wrongAt");   // ms, all from 192.168.1.30
        QTest::addColumn<int>("askAt");
        QTest::addColumn<QString>("asker");
        QTest::addColumn<int>("waitMs");

        const QString first = QStringLiteral("192.168.1.30");
        const QString other = QStringLiteral("192.168.1.31");
        QList<int> ten;
        // Wrong codes at 0, 1000 and so on up to 9000 ms.
        for (int i = 0; i < 10; ++i)
            ten.append(i * 1000);
        QTest::newRow("no wrong code yet") << 4096 << QList<int>() << 0 << first << 0;
        QTest::newRow("nine wrong codes: a tenth may come") << 4096 << ten.first(9) << 9000 << first << 0;
        // The try made at 0 stops counting at 60000; asked at 10000, that leaves 50000 to wait.
        QTest::newRow("ten in a minute: the next waits for the first to age") << 4096 << ten << 10000 << first << 50000;
        QTest::newRow("a millisecond before the first ages out") << 4096 << ten << 59999 << first << 1;
        // At exactly 60000 the first try no longer counts, so nine remain and the next may come.
        QTest::newRow("the first aged out") << 4096 << ten << 60000 << first << 0;
        QTest::newRow("another address is not held back") << 4096 << ten << 10000 << other << 0;
        // The one place is held by the guesser, and it is freed when the later of its tries ages
        // out: 5000 + 60000 = 65000, which is 55000 after the question at 10000.
        QTest::newRow("memory full: a new address waits") << 1 << QList<int>{0, 5000} << 10000 << other << 55000;
        QTest::newRow("memory full: room once the tries age out") << 1 << QList<int>{0, 5000} << 65000 << other << 0;
    }
    void tries()
    {
        QFETCH(int, addresses);
        QFETCH(QList<int>, wrongAt);
        QFETCH(int, askAt);
        QFETCH(QString, asker);
        QFETCH(int, waitMs);
        TryRule rule;
        rule.addresses = addresses;
        CodeTries tries(rule);
        const QHostAddress guesser(QStringLiteral("192.168.1.30"));
        // Each wrong code has to be allowed before it is noted, so the table cannot describe a
        // guess that the rule would have refused.
        for (const int at : wrongAt) {
            QVERIFY(tries.mayTry(guesser, at));
            tries.noteWrong(guesser, at);
        }
        QCOMPARE(tries.waitMs(QHostAddress(asker), askAt), qint64(waitMs));
        // The two questions must agree: a code may be tried exactly when there is nothing to wait
        // for.
        QCOMPARE(tries.mayTry(QHostAddress(asker), askAt), waitMs == 0);
        // A new code starts afresh.
        tries.forget();
        QCOMPARE(tries.waitMs(QHostAddress(asker), askAt), qint64(0));
    }

    // Everything a viewer can throw at the gate in front of a real server. Rows that need a
    // scene first (a flood of guesses, a code changed under open streams) set it up before
    // their request.
    void hostileInput_data()
    {
        QTest::addColumn<Before>("before");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bodyHas");
        QTest::addColumn<bool>("cookieSet");
        QTest::addColumn<QByteArray>("location");

        const QString here = QStringLiteral("127.0.0.1");
        const QByteArray form = "asks for a code";
        const QByteArray wrong = "That code is not right";
        // An empty text is found in any body, so rows that use it check the status and headers but
        // not the wording.
        const QByteArray none;
        // The defaults describe a refused request: no cookie, no location and no scene beforehand.
        const auto row = [&](const char *name, const QByteArray &request, int status, const QByteArray &bodyHas,
                             bool cookieSet = false, const QByteArray &location = {}, Before before = Before::Nothing) {
            QTest::newRow(name) << before << here << request << status << bodyHas << cookieSet << location;
        };
        row("no code", getRequest("/"), 403, form);
        row("no code, the picture", getRequest("/slide.jpg"), 403, form);
        // The answer is 403 and not 404, here and in the next row: the gate speaks before the
        // files are asked, so a viewer without the code does not learn which names exist.
        row("no code, a name that is not there", getRequest("/no-such-file"), 403, form);
        row("no code, a path out of the folder", getRequest("/../outside.txt"), 403, form);
        row("no code, a posted form without the field", post("/", "name=x"), 403, form);
        row("wrong code", getRequest("/?code=000000"), 403, wrong);
        row("wrong code posted", post("/", "code=000000"), 403, wrong);
        row("right code", getRequest("/?code=042917"), 303, "Go on to", true, "/");
        row("right code posted for the picture", post("/slide.jpg", "code=042917"), 303, "Go on to", true, "/slide.jpg");
        row("right code, a redirect to another host tried", getRequest("//evil.example/?code=042917"), 303, "Go on to", true, "/");
        row("code in a header", getRequest("/", "X-Viewer-Code: 042917\r\nAuthorization: Bearer 042917\r\n"), 403, form);
        row("code in the path", getRequest("/042917/slide.jpg"), 403, form);
        row("code as a cookie of its own", getRequest("/", "Cookie: code=042917\r\n"), 403, form);
        row("cookie for another port", getRequest("/", "Cookie: $otherPort\r\n"), 403, form);
        row("cookie of another run", getRequest("/", "Cookie: $otherRun\r\n"), 403, form);
        row("cookie of another code", getRequest("/", "Cookie: $oldCode\r\n"), 403, form);
        row("the cookie", getRequest("/", "Cookie: $cookie\r\n"), 200, ServedSite::HOME);
        row("the cookie, the picture", getRequest("/slide.jpg", "Cookie: $cookie\r\n"), 200, ServedSite::SLIDE);
        // This 404 names the missing file and so comes from the file handler, which shows that the
        // gate let the request through.
        row("the cookie, a name that is not there", getRequest("/no-such-file", "Cookie: $cookie\r\n"), 404, "no-such-file");
        row("the cookie, a post goes on to the files", post("/", "name=x", "Cookie: $cookie\r\n"), 404, none);
        row("HEAD without the code", head("/"), 403, none);
        row("HEAD with the right code", head("/?code=042917"), 303, none, true, "/");
        row("HEAD with the cookie", head("/slide.jpg", "Cookie: $cookie\r\n"), 200, none);
        // The refusal must be a full 403 with the form; a 206 would hand out part of the picture.
        row("a range without the code", getRequest("/slide.jpg", "Range: bytes=0-9\r\n"), 403, form);
        // Both ends of a range are included, so 0-9 means ten bytes.
        row("a range with the cookie", getRequest("/slide.jpg", "Range: bytes=0-9\r\nCookie: $cookie\r\n"), 206,
            ServedSite::SLIDE.left(10));
        row("a range past the end with the cookie", getRequest("/slide.jpg", "Range: bytes=99999-\r\nCookie: $cookie\r\n"), 416, none);
        // The request carries the right code, yet the flood has used up this address's tries.
        row("1,000 wrong codes from one address: its next code is refused unread", getRequest("/?code=042917"), 429,
            "Try again in", false, {}, Before::ThousandWrongCodes);
        row("a code change: the old cookie meets the form", getRequest("/", "Cookie: $cookie\r\n"), 403, form, false, {},
            Before::CodeChangedUnderStreams);
        // After the change the former code is an ordinary wrong guess, and its answer says so.
        row("a code change: the old code is wrong", getRequest("/?code=042917"), 403, wrong, false, {},
            Before::CodeChangedUnderStreams);
        QTest::newRow("a code change: the new code admits")
            << Before::CodeChangedUnderStreams << here << getRequest("/?code=654321") << 303 << QByteArray("Go on to")
            << true << QByteArray("/");
    }
    void hostileInput()
    {
        QFETCH(Before, before);
        QFETCH(QString, from);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, bodyHas);
        QFETCH(bool, cookieSet);
        QFETCH(QByteArray, location);

        THttpServer server;
        // The order matters. configure() comes first, as the handler it leaves in the server is
        // then wrapped by the events handler and that one by the gate, so a request passes gate,
        // events, files. The gate is in place before the server starts, and the port is asked for
        // after that.
        m_site.configure(server);
        auto events = std::make_shared<EventsHandler>(server.handler());
        TryRule rule;
        // Long enough for the flood's held-back answers to be still held while others are
        // answered; short where a row only needs a wrong answer to come.
        rule.delayMs = before == Before::ThousandWrongCodes ? 3000 : 100;
        // Uses the fixed secret, as withCookies() has to compute the same tokens outside the gate.
        auto gate = std::make_shared<ViewerGate>(events, rule, SECRET);
        gate->setCode(QString::fromLatin1(CODE));
        server.setHandler(gate);
        server.Start();
        const quint16 port = server.boundPort();

        if (before == Before::ThousandWrongCodes)
            floodOfWrongCodes(port);
        if (before == Before::CodeChangedUnderStreams)
            changeCodeUnderStreams(server, *gate, *events);
        // A failed QVERIFY inside a helper returns from that helper alone; without this check the
        // row would go on with a scene that was never set up.
        if (QTest::currentTestFailed())
            return;

        // The answer to HEAD may state a length although no body follows, so the reader has to be
        // told not to wait for one.
        const bool headRequest = request.startsWith("HEAD ");
        const auto answer = fetchOnce(port, withCookies(request, port), headRequest, QHostAddress(from));
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QVERIFY2(answer->body.contains(bodyHas), answer->body.constData());
        if (headRequest)
            QVERIFY(answer->body.isEmpty());
        const QByteArray setCookie = answer->header("set-cookie");
        // Checked both ways: a refused viewer must not be given a cookie, and an admitted one must
        // be.
        QCOMPARE(!setCookie.isEmpty(), cookieSet);
        if (cookieSet)
            QVERIFY(setCookie.startsWith(admissionCookieName(port) + '='));
        QCOMPARE(answer->header("location"), location);
        // What the gate says never stays in a cache; what it lets through stays in no
        // shared one; the code never comes back.
        if (status == 403 || status == 429 || status == 303)
            QCOMPARE(answer->header("cache-control"), QByteArray("no-store"));
        else
            QCOMPARE(answer->header("cache-control"), QByteArray("private"));
        if (status == 403 || status == 429)
            QVERIFY(answer->hasHeader("content-security-policy"));
        // Takes the target out of the request line and cuts it at the question mark: "GET
        // /a?code=1 HTTP/1.1" gives "/a". When the path itself holds the code, the answer may
        // rightly repeat it, so those rows skip the check.
        const QByteArray path = request.split(' ').value(1).split('?').value(0);
        if (!path.contains(CODE)) {
            QVERIFY(!answer->body.contains(CODE));
            QVERIFY(!answer->header("location").contains(CODE));
        }
    }

    // A gate without a code answers exactly as the files do, also after a code was cleared.
    void withoutCodeNothingChanges()
    {
        THttpServer plain;
        m_site.configure(plain);
        plain.Start();
        THttpServer gated;
        m_site.configure(gated);
        // No code is set yet, so in the first round the gate has never been closed.
        auto gate = std::make_shared<ViewerGate>(gated.handler(), TryRule {}, SECRET);
        gated.setHandler(gate);
        gated.Start();
        const QList<QByteArray> requests = {
            getRequest("/"), getRequest("/slide.jpg", "Range: bytes=5-20\r\n"), head("/notes.txt"),
            getRequest("/?code=042917"), post("/", "code=042917"), getRequest("/no-such-file", "Cookie: $cookie\r\n"),
            getRequest("/../outside.txt"),
        };
        // The second round sets a code and clears it again; an empty string must take the gate
        // back to letting everything through.
        for (const bool cleared : {false, true}) {
            if (cleared) {
                gate->setCode(QStringLiteral("042917"));
                gate->setCode(QString());
            }
            // The list includes requests with the code and with a cookie, which must make no
            // difference here. Cookies are filled in for each server's own port.
            for (const QByteArray &request : requests) {
                const bool headRequest = request.startsWith("HEAD ");
                // The two answers may be a second apart, and so differ in their Date line.
                auto expected = fetchOnce(plain.boundPort(), withCookies(request, plain.boundPort()), headRequest);
                auto got = fetchOnce(gated.boundPort(), withCookies(request, gated.boundPort()), headRequest);
                QVERIFY(expected && got);
                // Takes the list by value, since removeIf() changes it in place and the answer
                // itself should stay whole.
                const auto withoutDate = [](QList<QPair<QByteArray, QByteArray>> headers) {
                    headers.removeIf([](const auto &header) { return header.first == "date"; });
                    return headers;
                };
                QCOMPARE(got->statusLine, expected->statusLine);
                QCOMPARE(withoutDate(got->headers), withoutDate(expected->headers));
                QCOMPARE(got->body, expected->body);
            }
        }
    }

private:
    // 1,000 wrong codes from 127.0.0.1 on 20 connections at once: ten are looked at and
    // held back, the rest refused at once; meanwhile another address is let in and a viewer
    // of the same address who holds the cookie is served.
    void floodOfWrongCodes(quint16 port)
    {
        // 20 connections with 50 requests each make the 1,000; the two sums at the end rely on
        // this.
        constexpr int CONNECTIONS = 20;
        constexpr int EACH = 50;
        std::vector<std::unique_ptr<RawHttpClient>> flood;
        for (int c = 0; c < CONNECTIONS; ++c) {
            flood.push_back(std::make_unique<RawHttpClient>(port));
            QVERIFY(flood.back()->connected());
            QByteArray pipelined;
            // The numbers run from 100000 to 100999, so no guess comes twice and none can be the
            // right code, which begins with a zero.
            for (int r = 0; r < EACH; ++r)
                pipelined += getRequest("/?code=" + QByteArray::number(100000 + c * EACH + r));
            // The 50 requests go out without waiting for an answer. HTTP/1.1 answers on one
            // connection come in the order of the requests, so one held-back answer also keeps the
            // refusals behind it waiting.
            flood.back()->send(pipelined);
        }
        // Comes from a second loopback address, which has a count of its own.
        const auto admitted = fetchOnce(port, getRequest("/?code=042917"), false, QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(admitted);
        QCOMPARE(admitted->status, 303);
        // Comes from the flooding address itself, but with the cookie and no code, so the spent
        // tries do not concern it.
        const auto served = fetchOnce(port, withCookies(getRequest("/", "Cookie: $cookie\r\n"), port));
        QVERIFY(served);
        QCOMPARE(served->status, 200);
        // Both came while the wrong codes' answers were still held back.
        const auto silent = std::count_if(flood.begin(), flood.end(), [](const auto &c) { return c->receivedSize() == 0; });
        // A connection whose first answer is held back has received nothing at all. Ten such
        // answers on ten connections leave at least ten of the twenty silent.
        QVERIFY2(silent >= 10, QByteArray::number(silent).constData());

        int wrong = 0;
        int refused = 0;
        for (const auto &client : flood) {
            for (int r = 0; r < EACH; ++r) {
                // The time limit lies well above the 3000 ms for which this scene holds back a
                // wrong answer.
                const auto answer = client->readResponse(false, 15000);
                QVERIFY(answer);
                if (answer->status == 403 && answer->body.contains("not right"))
                    ++wrong;
                else if (answer->status == 429 && answer->hasHeader("retry-after"))
                    ++refused;
            }
        }
        // An answer of any other kind is counted in neither sum, so the two figures together also
        // show that nothing else came back.
        QCOMPARE(wrong, 10);
        QCOMPARE(refused, 990);
    }

    // A viewer with the cookie holds an event stream and another waits at the form; the code
    // changes and the admitted viewers' connections are closed, as the main window does.
    void changeCodeUnderStreams(THttpServer &server, ViewerGate &gate, EventsHandler &events)
    {
        const quint16 port = server.boundPort();
        RawHttpClient streaming(port);
        streaming.send(withCookies(getRequest("/events", "Cookie: $cookie\r\n"), port));
        // Waits for the greeting and not just for the headers: the viewer must be admitted and
        // streaming before the code changes, or there would be nothing to close.
        QVERIFY(QTest::qWaitFor([&] { return streaming.receivedSize() > 0 && streaming.takeReceived().contains("hello"); }));
        RawHttpClient atForm(port);
        atForm.send(getRequest("/"));
        // Reading the form to its end makes sure that the server has judged this connection before
        // the change.
        const auto form = atForm.readResponse();
        QVERIFY(form);
        QCOMPARE(form->status, 403);

        // The new code comes first, then the closing: a viewer who reconnects at once with the old
        // cookie already meets the form.
        gate.setCode(QStringLiteral("654321"));
        server.closeIf([](const ViewerRecord &viewer) { return viewer.admitted; });
        QVERIFY(streaming.waitClosed());
        // Checked on the server's side too, as a stream still open there would go on being fed.
        // Only one was asked for, so it is the first.
        QVERIFY(!events.streams.front()->isOpen());
        // The viewer at the form was never admitted and must keep the connection, so that the new
        // code can be entered on it.
        QVERIFY(!atForm.isClosed());
    }
};

// Sets up a core application without a GUI: sockets need the event loop but no display.
QTEST_GUILESS_MAIN(TestViewerGate)
#include "tst_viewer_gate.moc"
