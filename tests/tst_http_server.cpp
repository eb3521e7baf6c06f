#include "net/server/http_server.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/open_file_limit.h"
#include "platform/unix_signals.h"
#include "support/raw_http.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantelo;

namespace {

const QByteArray HOME = "<html><body>home</body></html>\n";
const QByteArray SUB_HOME = "<html><body>sub</body></html>\n";
const QByteArray NOTES = "plain notes\n";
const QByteArray DIGITS = "0123456789";
const QByteArray SECRET = "outside the folder\n";

QByteArray patterned(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7 + i / 4093) % 61);
    return bytes;
}

const QByteArray SLIDE = patterned(3000, 'A');

QByteArray get(const QByteArray &path, const QByteArray &extra = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

QByteArray lengthLine(const QByteArray &content)
{
    return "Content-Length: " + QByteArray::number(content.size());
}

// Records the viewer counter as the program keeps it, and which connections were reported.
struct ViewerCounter {
    int count = 0;
    QList<THttpConnection *> opened;
    QList<THttpConnection *> closed;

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

// The highest descriptor open in this process, other than the one this look takes itself.
int highestOpenDescriptor()
{
    int highest = 0;
    DIR *dir = ::opendir("/proc/self/fd");
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(dir))
            highest = std::max(highest, fd);
    }
    if (dir)
        ::closedir(dir);
    return highest;
}

// Lowers this process's soft limit on open files for a while.
class SoftFileLimit final {
public:
    explicit SoftFileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_original);
        rlimit tight = m_original;
        tight.rlim_cur = soft;
        m_set = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~SoftFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_original); }
    Q_DISABLE_COPY_MOVE(SoftFileLimit)

    bool isSet() const { return m_set; }

private:
    rlimit m_original {};
    bool m_set = false;
};

// Sockets of a flood of clients, made before any of them connects.
class SocketFlood final {
public:
    explicit SocketFlood(int count)
    {
        for (int i = 0; i < count; ++i)
            m_fds.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    }
    ~SocketFlood() { closeAll(); }
    Q_DISABLE_COPY_MOVE(SocketFlood)

    void connectAll(quint16 port)
    {
        const sockaddr_in where = loopbackAddress(port);
        for (const int fd : m_fds)
            ::connect(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where);
    }
    // The sockets whose connection the server still holds (ended ones read as end or reset).
    std::vector<int> held() const
    {
        std::vector<int> open;
        for (const int fd : m_fds) {
            char byte;
            if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                open.push_back(fd);
        }
        return open;
    }
    void closeAll()
    {
        for (const int fd : m_fds)
            ::close(fd);
        m_fds.clear();
    }

private:
    std::vector<int> m_fds;
};

} // namespace

class TestHttpServer final : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;
    QString m_root;

    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        QFile file(m_root + '/' + relative);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    void setModified(const QString &relative, const QDateTime &when)
    {
        QFile file(m_root + '/' + relative);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    void configure(THttpServer &server)
    {
        server.Port = QStringLiteral("0");
        server.Addr = QStringLiteral("127.0.0.1");
        server.DocDir = m_root;
        server.DefaultDoc = QStringLiteral("default.htm");
        server.setClientClass<TMyHttpConnection>();
    }

private slots:
    void initTestCase()
    {
        // As the program's entry does: a client that resets a connection must not end the test.
        ignoreBrokenPipeSignal();
        QVERIFY(m_temp.isValid());
        m_root = m_temp.path() + QStringLiteral("/site");
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/empty")));
        writeFile(QStringLiteral("default.htm"), HOME);
        writeFile(QStringLiteral("sub/default.htm"), SUB_HOME);
        writeFile(QStringLiteral("slide.jpg"), SLIDE);
        writeFile(QStringLiteral("Photo.JPG"), SLIDE);
        writeFile(QStringLiteral("notes.txt"), NOTES);
        writeFile(QStringLiteral("a b.htm"), HOME);
        writeFile(QStringLiteral("data.qqzz"), DIGITS);
        writeFile(QStringLiteral("digits.txt"), DIGITS);
        writeFile(QStringLiteral("nothing.txt"), {});
        writeFile(QStringLiteral("large.bin"), patterned(1 << 20, 'a'));
        QFile outside(m_temp.path() + QStringLiteral("/outside.txt"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(SECRET);
        outside.close();
        QVERIFY(QFile::link(QStringLiteral("../outside.txt"), m_root + QStringLiteral("/link-out.txt")));
        QVERIFY(QFile::link(m_temp.path(), m_root + QStringLiteral("/dir-out")));
        QVERIFY(QFile::link(QStringLiteral("default.htm"), m_root + QStringLiteral("/link-in.htm")));
        QVERIFY(QFile::link(m_root + QStringLiteral("/sub/default.htm"), m_root + QStringLiteral("/link-abs.htm")));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArrayList>("headers");   // lines the answer must hold
        QTest::addColumn<QByteArray>("bodyPart");      // the body holds it
        QTest::addColumn<QByteArray>("bodyLacks");     // the body does not hold it
        QTest::addColumn<bool>("keepsConnection");

        const QByteArray html = "Content-Type: text/html";
        const QByteArray jpeg = "Content-Type: image/jpeg";
        QTest::newRow("root gives the folder's default.htm")
            << get("/") << 200 << QByteArrayList {html, lengthLine(HOME), "Accept-Ranges: bytes"} << HOME << QByteArray() << true;
        QTest::newRow("slide as image/jpeg")
            << get("/slide.jpg") << 200 << QByteArrayList {jpeg, lengthLine(SLIDE)} << SLIDE << QByteArray() << true;
        QTest::newRow("extension in capitals")
            << get("/Photo.JPG") << 200 << QByteArrayList {jpeg} << SLIDE << QByteArray() << true;
        QTest::newRow("type from the MIME database")
            << get("/notes.txt") << 200 << QByteArrayList {"Content-Type: text/plain"} << NOTES << QByteArray() << true;
        QTest::newRow("unknown extension")
            << get("/data.qqzz") << 200 << QByteArrayList {"Content-Type: application/binary"} << DIGITS << QByteArray() << true;
        QTest::newRow("empty file")
            << get("/nothing.txt") << 200 << QByteArrayList {"Content-Length: 0"} << QByteArray() << QByteArray() << true;
        QTest::newRow("query is not part of the path")
            << get("/notes.txt?x=1&y=/../../z") << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        QTest::newRow("percent-encoded space")
            << get("/a%20b.htm") << 200 << QByteArrayList {html} << HOME << QByteArray() << true;
        QTest::newRow("absolute-form target")
            << get("http://127.0.0.1/notes.txt") << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        QTest::newRow("folder with slash gives its default.htm")
            << get("/sub/") << 200 << QByteArrayList {html} << SUB_HOME << QByteArray() << true;
        QTest::newRow("folder without slash gives its default.htm")
            << get("/sub") << 200 << QByteArrayList {html} << SUB_HOME << QByteArray() << true;
        QTest::newRow("folder without default.htm is not listed")
            << get("/empty/") << 404 << QByteArrayList {} << QByteArray("/empty/") << QByteArray() << true;
        QTest::newRow("missing file named, escaped, on the page")
            << get("/%3Cscript%3E.htm") << 404 << QByteArrayList {} << QByteArray("&lt;script&gt;.htm")
            << QByteArray("<script>") << true;
        QTest::newRow("file below a file")
            << get("/notes.txt/x") << 404 << QByteArrayList {} << QByteArray() << QByteArray() << true;
        QTest::newRow("dot-dot out of the folder")
            << get("/../outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("dot-dot out from a subfolder")
            << get("/sub/../../outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("dot-dot that stays inside")
            << get("/sub/../notes.txt") << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        QTest::newRow("encoded dot-dot")
            << get("/%2e%2e/outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("encoded slash between dot-dots")
            << get("/sub%2f..%2f..%2Foutside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("backslash is a plain character here")
            << get("/..\\outside.txt") << 404 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("link to a file outside")
            << get("/link-out.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("link to a folder outside")
            << get("/dir-out/outside.txt") << 403 << QByteArrayList {} << QByteArray() << SECRET << true;
        QTest::newRow("link that stays inside")
            << get("/link-in.htm") << 200 << QByteArrayList {html} << HOME << QByteArray() << true;
        QTest::newRow("absolute link that stays inside")
            << get("/link-abs.htm") << 200 << QByteArrayList {html} << SUB_HOME << QByteArray() << true;
        QTest::newRow("broken percent escape")
            << get("/%zz") << 400 << QByteArrayList {"Connection: close"} << QByteArray() << QByteArray() << false;
        QTest::newRow("percent escape cut short")
            << get("/notes.txt%4") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("NUL byte in the path")
            << get("/notes%00.txt") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("control byte in the path")
            << get("/no\x01tes.txt") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("request line without a path")
            << QByteArray("GET\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("bad version")
            << QByteArray("GET / HTTP/x.1\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("binary garbage")
            << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << 400 << QByteArrayList {}
            << QByteArray() << QByteArray() << false;
        QTest::newRow("header line too long")
            << get("/", "X-Long: " + QByteArray(100000, 'a') + "\r\n") << 431 << QByteArrayList {}
            << QByteArray() << QByteArray() << false;
        // The head (request line and header) may hold MAX_HEAD_SIZE bytes, blank line included.
        const qsizetype headLimit = HttpRequestParser::MAX_HEAD_SIZE;
        const QByteArray fillStart = "GET /notes.txt HTTP/1.1\r\nX-Fill: ";
        const auto filledHead = [&](qsizetype size) {
            return fillStart + QByteArray(size - fillStart.size() - 4, 'f') + "\r\n\r\n";
        };
        QTest::newRow("head of exactly the limit")
            << filledHead(headLimit) << 200 << QByteArrayList {} << NOTES << QByteArray() << true;
        QTest::newRow("head one byte past the limit")
            << filledHead(headLimit + 1) << 431 << QByteArrayList {"Connection: close"} << QByteArray() << QByteArray()
            << false;
        QTest::newRow("unfinished header past the limit")
            << QByteArray("GET / HTTP/1.1\r\nX-Long: " + QByteArray(70 * 1024, 'a')) << 431 << QByteArrayList {}
            << QByteArray() << QByteArray() << false;
        QTest::newRow("many short header lines past the limit")
            << get("/", QByteArray("X-A: b\r\n").repeated(headLimit / 8)) << 431 << QByteArrayList {} << QByteArray()
            << QByteArray() << false;
        QTest::newRow("target past the limit")
            << get("/" + QByteArray(headLimit, 'a')) << 431 << QByteArrayList {} << QByteArray() << QByteArray()
            << false;
        QTest::newRow("request line without a version")
            << QByteArray("GET /notes.txt\r\n") << 505 << QByteArrayList {"Connection: close"} << QByteArray()
            << NOTES << false;
        QTest::newRow("request line without a version, LF only")
            << QByteArray("GET /notes.txt\n") << 505 << QByteArrayList {} << QByteArray() << NOTES << false;
        QTest::newRow("version 0.9 named")
            << QByteArray("GET /notes.txt HTTP/0.9\r\n\r\n") << 505 << QByteArrayList {} << QByteArray() << NOTES
            << false;
        QTest::newRow("major version 2, header unfinished")
            << QByteArray("GET /notes.txt HTTP/2.0\r\nHost: 127.0.0.1\r\n") << 505 << QByteArrayList {} << QByteArray()
            << NOTES << false;
        QTest::newRow("major version 3")
            << QByteArray("GET / HTTP/3.0\r\n\r\n") << 505 << QByteArrayList {} << QByteArray() << QByteArray()
            << false;
        QTest::newRow("HTTP/1.2 is served as 1.x")
            << QByteArray("GET /notes.txt HTTP/1.2\r\n\r\n") << 200 << QByteArrayList {} << NOTES << QByteArray()
            << true;
        QTest::newRow("PUT is not implemented")
            << QByteArray("PUT /notes.txt HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << 501
            << QByteArrayList {"Connection: close"} << QByteArray() << QByteArray() << false;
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
        QTest::newRow("method of token punctuation")
            << QByteArray("X-MY.VERB! / HTTP/1.1\r\n\r\n") << 501 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("method that is no token")
            << QByteArray("G@T / HTTP/1.1\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("method in quotes")
            << QByteArray("\"GET\" / HTTP/1.1\r\n\r\n") << 400 << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("POST with a body")
            << QByteArray("POST /notes.txt HTTP/1.1\r\nContent-Length: 9\r\n\r\nname=test") << 404
            << QByteArrayList {} << QByteArray("/notes.txt") << QByteArray() << true;
        QTest::newRow("POST without Content-Length")
            << QByteArray("POST /notes.txt HTTP/1.1\r\n\r\n") << 400 << QByteArrayList {"Connection: close"}
            << QByteArray() << QByteArray() << false;
        QTest::newRow("POST chunked, without Content-Length")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << 400
            << QByteArrayList {} << QByteArray() << QByteArray() << false;
        QTest::newRow("HEAD has the header without the body")
            << QByteArray("HEAD /slide.jpg HTTP/1.1\r\n\r\n") << 200 << QByteArrayList {jpeg, lengthLine(SLIDE)}
            << QByteArray() << QByteArray() << true;
        QTest::newRow("HTTP/1.0 ends the connection")
            << QByteArray("GET /notes.txt HTTP/1.0\r\n\r\n") << 200 << QByteArrayList {"Connection: close"}
            << NOTES << QByteArray() << false;
        QTest::newRow("HTTP/1.0 asking to keep it")
            << QByteArray("GET /notes.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << 200
            << QByteArrayList {"Connection: keep-alive"} << NOTES << QByteArray() << true;
        QTest::newRow("HTTP/1.1 asking to close")
            << get("/notes.txt", "Connection: close\r\n") << 200 << QByteArrayList {"Connection: close"} << NOTES
            << QByteArray() << false;
        QTest::newRow("range from the start")
            << get("/digits.txt", "Range: bytes=0-3\r\n") << 206
            << QByteArrayList {"Content-Range: bytes 0-3/10", "Content-Length: 4", "Content-Type: text/plain"}
            << QByteArray("0123") << QByteArray("4") << true;
        QTest::newRow("range to the end")
            << get("/digits.txt", "Range: bytes=7-\r\n") << 206 << QByteArrayList {"Content-Range: bytes 7-9/10"}
            << QByteArray("789") << QByteArray("6") << true;
        QTest::newRow("last bytes")
            << get("/digits.txt", "Range: bytes=-2\r\n") << 206 << QByteArrayList {"Content-Range: bytes 8-9/10"}
            << QByteArray("89") << QByteArray("7") << true;
        QTest::newRow("range past the end is cut")
            << get("/digits.txt", "Range: bytes=8-100\r\n") << 206 << QByteArrayList {"Content-Range: bytes 8-9/10"}
            << QByteArray("89") << QByteArray("7") << true;
        QTest::newRow("range beyond the file")
            << get("/digits.txt", "Range: bytes=10-\r\n") << 416 << QByteArrayList {"Content-Range: bytes */10"}
            << QByteArray() << QByteArray("0123") << true;
        QTest::newRow("range of an empty file")
            << get("/nothing.txt", "Range: bytes=-5\r\n") << 416 << QByteArrayList {"Content-Range: bytes */0"}
            << QByteArray() << QByteArray() << true;
        QTest::newRow("several ranges give the whole file")
            << get("/digits.txt", "Range: bytes=0-1,4-5\r\n") << 200 << QByteArrayList {lengthLine(DIGITS)} << DIGITS
            << QByteArray() << true;
        QTest::newRow("unreadable range is ignored")
            << get("/digits.txt", "Range: bytes=5-2\r\n") << 200 << QByteArrayList {lengthLine(DIGITS)} << DIGITS
            << QByteArray() << true;
        QTest::newRow("range of an older copy gives the whole file")
            << get("/digits.txt", "Range: bytes=0-3\r\nIf-Range: Thu, 01 Jan 1998 00:00:00 GMT\r\n") << 200
            << QByteArrayList {lengthLine(DIGITS)} << DIGITS << QByteArray() << true;
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArrayList, headers);
        QFETCH(QByteArray, bodyPart);
        QFETCH(QByteArray, bodyLacks);
        QFETCH(bool, keepsConnection);

        THttpServer server;
        configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        QVERIFY(client.connected());
        client.send(request);
        const bool head = request.startsWith("HEAD ");
        const auto response = client.readResponse(head);
        QVERIFY(response);
        QCOMPARE(response->status, status);
        for (const QByteArray &line : headers) {
            const qsizetype colon = line.indexOf(':');
            QCOMPARE(response->header(line.left(colon)), line.mid(colon + 1).trimmed());
        }
        QVERIFY(response->hasHeader("date"));
        QVERIFY(!response->hasHeader("server"));
        if (!bodyPart.isEmpty())
            QVERIFY2(response->body.contains(bodyPart), response->body.left(200).constData());
        if (!bodyLacks.isEmpty())
            QVERIFY(!response->body.contains(bodyLacks));
        if (head)
            QVERIFY(response->body.isEmpty());

        if (keepsConnection) {
            client.send(get("/notes.txt"));
            const auto next = client.readResponse();
            QVERIFY(next);
            QCOMPARE(next->status, 200);
            QCOMPARE(next->body, NOTES);
        } else {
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
        configure(server);
        server.DocDir = site;
        server.Start();
        const auto response = fetchOnce(server.boundPort(), get("/"));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QVERIFY(!response->body.contains(SECRET));
        if (status == 200)
            QCOMPARE(response->body, HOME);
    }

    void conditionalGet_data()
    {
        QTest::addColumn<int>("fileMs");          // milliseconds of the file's modification time
        QTest::addColumn<QByteArray>("since");   // If-Modified-Since
        QTest::addColumn<int>("status");
        // The file is from 2024-01-01 12:00:00 UTC plus fileMs.
        QTest::newRow("same as Last-Modified") << 500 << QByteArray("Mon, 01 Jan 2024 12:00:00 GMT") << 304;
        QTest::newRow("later than the file") << 500 << QByteArray("Wed, 01 Jan 2025 00:00:00 GMT") << 304;
        QTest::newRow("one second before a whole-second file") << 0 << QByteArray("Mon, 01 Jan 2024 11:59:59 GMT") << 304;
        QTest::newRow("more than one second before the file") << 500 << QByteArray("Mon, 01 Jan 2024 11:59:59 GMT") << 200;
        QTest::newRow("an hour before the file") << 0 << QByteArray("Mon, 01 Jan 2024 11:00:00 GMT") << 200;
        QTest::newRow("RFC 850 form") << 500 << QByteArray("Monday, 01-Jan-24 12:00:00 GMT") << 304;
        QTest::newRow("asctime form") << 500 << QByteArray("Mon Jan  1 12:00:00 2024") << 304;
        QTest::newRow("old browser's length suffix") << 500 << QByteArray("Mon, 01 Jan 2024 12:00:00 GMT; length=31") << 304;
        QTest::newRow("unreadable date") << 500 << QByteArray("yesterday") << 200;
        QTest::newRow("impossible date") << 500 << QByteArray("Mon, 31 Feb 2024 12:00:00 GMT") << 200;
    }
    void conditionalGet()
    {
        QFETCH(int, fileMs);
        QFETCH(QByteArray, since);
        QFETCH(int, status);
        writeFile(QStringLiteral("dated.htm"), HOME);
        setModified(QStringLiteral("dated.htm"), QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0, fileMs), Qt::UTC));

        THttpServer server;
        configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        client.send(get("/dated.htm", "If-Modified-Since: " + since + "\r\n"));
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QCOMPARE(response->header("last-modified"), QByteArray("Mon, 01 Jan 2024 12:00:00 GMT"));
        QCOMPARE(response->body, status == 304 ? QByteArray() : HOME);
        client.send(get("/notes.txt"));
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
        QTest::newRow("unknown method sharing a known prefix") << QByteArray("PATCHX / HTTP/1.1\r\n\r\n") << 1 << 501;
        QTest::newRow("garbled line") << QByteArray("br3w/ HTTP/1.1\r\n\r\n") << 1 << 400;
        QTest::newRow("lower-case method") << QByteArray("get / HTTP/1.1\r\n\r\n") << 1 << 501;
        QTest::newRow("known method") << QByteArray("GET /notes.txt HTTP/1.1\r\nHost: x\r\n\r\n") << 1 << 200;
        QTest::newRow("no version") << QByteArray("GET /notes.txt\r\n") << 1 << 505;
        const QByteArray start = "GET /notes.txt HTTP/1.1\r\nX-Fill: ";
        const qsizetype fill = HttpRequestParser::MAX_HEAD_SIZE - start.size() - 4;
        QTest::newRow("head of exactly the limit") << start + QByteArray(fill, 'f') + "\r\n\r\n" << 1000 << 200;
        QTest::newRow("head one byte past the limit") << start + QByteArray(fill + 1, 'f') + "\r\n\r\n" << 1000 << 431;
    }
    void requestLineInPieces()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, piece);
        QFETCH(int, status);
        THttpServer server;
        configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        for (qsizetype at = 0; at < request.size(); at += piece) {
            client.send(request.mid(at, piece));
            QTest::qWait(2);
        }
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, status);
        if (status != 200)
            QVERIFY(client.waitClosed());
    }

    // A browser holds a copy and asks with its Last-Modified; a picture published more
    // than a second later must come again.
    void newerFileIsSentAgain()
    {
        const QDateTime first(QDate(2024, 3, 1), QTime(8, 0, 0), Qt::UTC);
        writeFile(QStringLiteral("shown.jpg"), SLIDE);
        setModified(QStringLiteral("shown.jpg"), first);
        THttpServer server;
        configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());

        client.send(get("/shown.jpg"));
        const auto original = client.readResponse();
        QVERIFY(original);
        const QByteArray held = original->header("last-modified");
        client.send(get("/shown.jpg", "If-Modified-Since: " + held + "\r\n"));
        const auto unchanged = client.readResponse();
        QVERIFY(unchanged);
        QCOMPARE(unchanged->status, 304);

        const QByteArray next = patterned(2500, 'a');
        QCOMPARE(writeFileAtomically(m_root + QStringLiteral("/shown.jpg"), next), 0);
        setModified(QStringLiteral("shown.jpg"), first.addMSecs(1200));
        client.send(get("/shown.jpg", "If-Modified-Since: " + held + "\r\n"));
        const auto changed = client.readResponse();
        QVERIFY(changed);
        QCOMPARE(changed->status, 200);
        QCOMPARE(changed->body, next);
    }

    void pipelinedRequestsAnsweredInOrder()
    {
        THttpServer server;
        configure(server);
        server.Start();
        RawHttpClient client(server.boundPort());
        client.send(get("/large.bin") + get("/notes.txt") + get("/missing") + get("/digits.txt", "Range: bytes=1-2\r\n")
                    + "HEAD / HTTP/1.1\r\n\r\n" + get("/"));
        const QList<QPair<int, QByteArray>> expected {
            {200, patterned(1 << 20, 'a')}, {200, NOTES}, {404, {}}, {206, "12"}, {200, {}}, {200, HOME}};
        for (qsizetype i = 0; i < expected.size(); ++i) {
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
        configure(server);
        QCOMPARE(server.MaxRequestsKeepAlive, 100);
        server.Start();
        RawHttpClient client(server.boundPort());
        QByteArray requests;
        for (int i = 0; i < 101; ++i)
            requests += get("/digits.txt");
        client.send(requests);
        for (int i = 1; i <= 100; ++i) {
            const auto response = client.readResponse();
            QVERIFY2(response, qPrintable(QStringLiteral("answer %1").arg(i)));
            QCOMPARE(response->body, DIGITS);
            QCOMPARE(response->header("connection"), i == 100 ? QByteArray("close") : QByteArray());
        }
        QVERIFY(client.waitClosed());
        QCOMPARE(client.takeReceived(), QByteArray());
    }

    void viewerCounterFollowsConnections()
    {
        ViewerCounter counter;
        THttpServer server;
        configure(server);
        counter.watch(server);
        server.Start();
        QCOMPARE(counter.count, 0);

        RawHttpClient a(server.boundPort());
        RawHttpClient b(server.boundPort());
        RawHttpClient c(server.boundPort());
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 3; }));
        QCOMPARE(server.ClientCount(), 3);
        b.send(get("/"));
        QVERIFY(b.readResponse());

        a.socket().disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 2; }));
        QCOMPARE(counter.closed.size(), 1);

        server.Stop();
        QCOMPARE(counter.count, 0);
        QCOMPARE(server.ClientCount(), 0);
        QVERIFY(!server.isListening());
        QVERIFY(b.waitClosed());
        QVERIFY(c.waitClosed());
        QTest::qWait(100);
        QCOMPARE(counter.count, 0);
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
        writeFile(QStringLiteral("huge.bin"), patterned(8 << 20, '0'));
        ViewerCounter counter;
        THttpServer server;
        configure(server);
        server.KeepAliveTimeSec = 1;
        server.KeepAliveTimeXferSec = 3;
        counter.watch(server);
        server.Start();
        const quint16 port = server.boundPort();

        RawHttpClient idle(port);
        RawHttpClient dribbler(port);
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] { dribbler.send("X"); });
        dribbler.send("GET /notes.txt HTTP/1.1\r\nX-Slow: ");
        drip.start(200);
        PlainClient stalled(port, 4096);
        QVERIFY(stalled.connected());
        QVERIFY(stalled.send(get("/huge.bin")));
        RawHttpClient active(port);
        int answered = 0;
        QTimer ask;
        QObject::connect(&ask, &QTimer::timeout, [&] {
            while (const auto response = active.takeResponse())
                answered += response->status == 200 ? 1 : 0;
            active.send(get("/digits.txt"));
        });
        ask.start(300);
        qint64 mostPending = 0;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] {
            for (THttpConnection *client : server.findChildren<THttpConnection *>())
                mostPending = std::max(mostPending, client->pendingOutput());
        });
        sample.start(50);

        QVERIFY(QTest::qWaitFor([&] { return counter.count == 4; }, 2000));
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 1; }, 12000));
        QVERIFY(idle.waitClosed());
        QVERIFY(dribbler.waitClosed());
        QVERIFY(!active.isClosed());
        QVERIFY(answered > 5);
        // The stalled transfer was held back, not piled up in memory.
        QVERIFY(mostPending > 0);
        QVERIFY2(mostPending <= 256 * 1024, QByteArray::number(mostPending).constData());
    }

    void manyConnectionsAtOnce()
    {
        ViewerCounter counter;
        THttpServer server;
        configure(server);
        counter.watch(server);
        server.Start();
        {
            std::vector<std::unique_ptr<RawHttpClient>> clients;
            for (int i = 0; i < 150; ++i) {
                clients.push_back(std::make_unique<RawHttpClient>(server.boundPort()));
                QVERIFY(clients.back()->connected());
            }
            for (auto &client : clients)
                client->send(get("/slide.jpg"));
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
        const QString any = QStringLiteral("127.0.0.1");
        QTest::newRow("port with letters") << "8x" << any << QStringLiteral("#%1 in port lookup for \"8x\"").arg(EINVAL);
        QTest::newRow("port too large") << "65536" << any << QStringLiteral("in port lookup for \"65536\"");
        QTest::newRow("unknown service") << "no-such-service" << any << QStringLiteral("in port lookup");
        QTest::newRow("empty port") << "" << any << QStringLiteral("in port lookup for \"\"");
        QTest::newRow("IPv6 address") << "0" << "::1" << QStringLiteral("in address lookup for \"::1\"");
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
        configure(server);
        server.Port = port;
        server.Addr = address;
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
        configure(first);
        first.Start();
        const quint16 port = first.boundPort();
        // A connection the server closed leaves its side in TIME_WAIT.
        QVERIFY(fetchOnce(port, get("/", "Connection: close\r\n")));

        THttpServer second;
        configure(second);
        second.Port = QString::number(port);
        try {
            second.Start();
            QFAIL("a second server took the port");
        } catch (const SocketError &e) {
            QCOMPARE(e.text(), QStringLiteral("%1 (#%2 in bind)").arg(systemErrorText(EADDRINUSE)).arg(EADDRINUSE));
        }
        QVERIFY(!second.isListening());

        first.Stop();
        second.Start();
        QCOMPARE(second.boundPort(), port);
        const auto response = fetchOnce(port, get("/"));
        QVERIFY(response);
        QCOMPARE(response->body, HOME);
    }

    // No other program can share the port, not even one that asks to.
    void sharedBindIsRefused()
    {
        THttpServer server;
        configure(server);
        server.Start();
        for (const in_addr_t address : {htonl(INADDR_LOOPBACK), htonl(INADDR_ANY)}) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
            sockaddr_in where {};
            where.sin_family = AF_INET;
            where.sin_port = htons(server.boundPort());
            where.sin_addr.s_addr = address;
            const int result = ::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where);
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
        QTest::newRow("leading zero") << "08080" << 8080;
        QTest::newRow("any free port") << "0" << 0;
        QTest::newRow("service name") << "http" << 80;
        QTest::newRow("service alias") << "www" << 80;
    }
    void portTextResolution()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        if (!text.front().isDigit() && !::getservbyname(text.toLatin1().constData(), "tcp"))
            QSKIP("the system's services list lacks this name");
        QCOMPARE(int(resolvePort(text)), port);
    }

    void startStopAndStartAgain()
    {
        ViewerCounter counter;
        THttpServer server;
        configure(server);
        counter.watch(server);
        server.Start();
        const quint16 port = server.boundPort();
        server.Start();
        QCOMPARE(server.boundPort(), port);
        server.Stop();
        server.Stop();
        QVERIFY(!server.isListening());
        QCOMPARE(counter.count, 0);
        {
            RawHttpClient refused(port);
            QVERIFY(!refused.connected());
        }
        QCOMPARE(counter.opened.size(), 0);

        // The options dialog stops and starts the same server.
        server.Port = QString::number(port);
        server.Start();
        const auto response = fetchOnce(port, get("/"));
        QVERIFY(response);
        QCOMPARE(response->body, HOME);
    }

    // Publishing renames a new file over the one being sent; the viewer gets one of them
    // whole, never a mix.
    void fileReplacedWhileSendingArrivesWhole()
    {
        const QByteArray older = patterned(8 << 20, 'A');
        const QByteArray newer = patterned(8 << 20, 'a');
        writeFile(QStringLiteral("moving.jpg"), older);
        THttpServer server;
        configure(server);
        server.Start();

        PlainClient reader(server.boundPort());
        QVERIFY(reader.connected());
        QVERIFY(reader.send(get("/moving.jpg", "Connection: close\r\n")));
        // The transfer stalls on the unread socket, part of the file still to send.
        QVERIFY(QTest::qWaitFor([&] {
            const auto clients = server.findChildren<THttpConnection *>();
            return clients.size() == 1 && clients.front()->pendingOutput() > 0;
        }));
        QCOMPARE(writeFileAtomically(m_root + QStringLiteral("/moving.jpg"), newer), 0);

        const QByteArray received = reader.receive(older.size() + 1000);
        const qsizetype bodyStart = received.indexOf("\r\n\r\n") + 4;
        QVERIFY(bodyStart > 4);
        QCOMPARE(received.size() - bodyStart, older.size());
        QVERIFY(received.sliced(bodyStart) == older);

        const auto again = fetchOnce(server.boundPort(), get("/moving.jpg"));
        QVERIFY(again);
        QVERIFY(again->body == newer);
    }

    // A flood of connections beyond what the descriptors allow: the server keeps what fits
    // below its ceiling, closes the rest at once without counting them, and the descriptors
    // above the ceiling stay free for the rest of the program.
    void floodLeavesTheReserveFree()
    {
        ViewerCounter counter;
        THttpServer server;
        configure(server);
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
        QVERIFY2(highestOpenDescriptor() < ceiling, qPrintable(QStringLiteral("%1 >= %2").arg(highestOpenDescriptor()).arg(ceiling)));
        // The program can still open its files.
        {
            QTemporaryFile own;
            QVERIFY(own.open());
        }

        // Every number below the ceiling is taken: a file to send would take one of the
        // reserve, so the answer is refused instead.
        const QByteArray request = get("/slide.jpg");
        QCOMPARE(::send(held.front(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        QByteArray answer;
        QVERIFY(QTest::qWaitFor([&] {
            char block[4096];
            const ssize_t n = ::recv(held.front(), block, sizeof block, MSG_DONTWAIT);
            if (n > 0)
                answer.append(block, n);
            return n == 0 || answer.contains("\r\n\r\n");
        }));
        QVERIFY2(answer.startsWith("HTTP/1.1 503 "), answer.constData());
        QVERIFY(answer.contains("Connection: close\r\n"));

        flood.closeAll();
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 0; }));
        const auto response = fetchOnce(server.boundPort(), get("/slide.jpg"));
        QVERIFY(response);
        QCOMPARE(response->body, SLIDE);
    }

    void acceptingResumesAfterRunningOutOfDescriptors()
    {
        ViewerCounter counter;
        THttpServer server;
        configure(server);
        counter.watch(server);
        server.Start();
        const quint16 port = server.boundPort();

        rlimit original {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &original) == 0);
        std::vector<int> clients;
        {
            rlimit tight = original;
            tight.rlim_cur = rlim_t(highestOpenDescriptor() + 4);
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
            const sockaddr_in where = loopbackAddress(port);
            // Take every descriptor left; the connections wait in the listen queue.
            for (int fd; (fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) >= 0;) {
                clients.push_back(fd);
                ::connect(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where);
            }
            QTest::qWait(400);   // the server tries to accept and cannot
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &original) == 0);
        }
        QVERIFY(!clients.empty());
        for (const int fd : clients)
            ::close(fd);

        const auto response = fetchOnce(port, get("/"));
        QVERIFY(response);
        QCOMPARE(response->body, HOME);
        QVERIFY(QTest::qWaitFor([&] { return counter.count == 0; }));
    }
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
