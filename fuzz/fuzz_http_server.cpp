// Feeds arbitrary bytes to the web server as one client's connection on 127.0.0.1, the way
// a browser's (or anybody's) bytes reach it: the server parses them, answers from a small
// folder (a page, a picture larger than one block, a sub-folder, an empty file, a link that
// leads out) and the connection ends. The first byte chooses how the bytes are cut into
// separate writes, so requests that arrive in pieces are covered too.
//
// Findings: a crash or sanitizer report, a failure that reaches the error box, an answer
// that does not begin with a status line the server knows, a connection that is not over
// within a few seconds of the client's end, or a viewer count that does not come back to 0.
// Only the server's public face is used, so the harness does not care how it is built inside.

#include "net/server/http_server.h"
#include "os/guard.h"
#include "os/unix_signals.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long one input may keep the connection going; the server's own limits are 10 s and
// more, so anything close to this is a connection that would hang a viewer's slot.
constexpr auto DEADLINE = std::chrono::seconds(5);
// Answers beyond this are read and dropped: pipelined requests for the picture add up.
constexpr qsizetype KEPT_ANSWER_BYTES = 64 * 1024;

[[noreturn]] void finding(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz_http_server: %s\n%s\n", what, detail.left(400).constData());
    std::abort();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        finding("cannot set up the served folder");
}

struct Fixture {
    Fixture()
    {
        if (!folder.isValid() || !outside.isValid())
            finding("no temporary folder");
        const QString root = folder.path();
        writeFile(root + "/default.htm", "<html><body><img src=\"slide.jpg\"></body></html>\r\n");
        QByteArray picture(20000, '\0');
        for (qsizetype i = 0; i < picture.size(); ++i)
            picture[i] = char(i * 7);
        writeFile(root + "/slide.jpg", picture);
        writeFile(root + "/empty.txt", {});
        QDir(root).mkdir("sub");
        writeFile(root + "/sub/default.htm", "<html></html>");
        writeFile(outside.path() + "/secret.txt", "not to be served");
        QFile::link(outside.path() + "/secret.txt", root + "/leak.txt");
        QFile::link(outside.path(), root + "/away");

        vantelo::setErrorSink([](const QString &text) { finding("error box", text.toUtf8()); });
        vantelo::ignoreBrokenPipeSignal();
        server.Addr = QStringLiteral("127.0.0.1");
        server.Port = QStringLiteral("0");
        server.DocDir = root;
        server.DefaultDoc = QStringLiteral("default.htm");
        server.OnClientConnect = [this](QObject *, vantelo::THttpConnection *, int) { ++connects; };
        server.OnClientDisconnect = [this](QObject *, vantelo::THttpConnection *, int) { ++disconnects; };
        server.Start();
        port = server.boundPort();
    }

    QTemporaryDir folder;
    QTemporaryDir outside;
    vantelo::THttpServer server;
    quint16 port = 0;
    long connects = 0;
    long disconnects = 0;
};

Fixture &fixture()
{
    static int argc = 1;
    static char name[] = "fuzz_http_server";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture instance;
    return instance;
}

bool pastDeadline(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > DEADLINE;
}

int connectClient(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        finding("no client socket");
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS)
        finding("cannot connect");
    return fd;
}

// Sends the request bytes in pieces while the server runs, reads what it answers, and
// returns the answer once the server has ended the connection.
QByteArray converse(int fd, const uint8_t *data, size_t size, size_t piece)
{
    const auto start = std::chrono::steady_clock::now();
    QByteArray answer;
    size_t sent = 0;
    bool shut = false;
    for (;;) {
        QCoreApplication::processEvents();
        if (sent < size) {
            const ssize_t n = ::send(fd, data + sent, std::min(piece, size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += size_t(n);
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                sent = size;   // the server has closed; it no longer reads
        } else if (!shut) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        char buffer[16384];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN))
            return answer;
        if (got > 0 && answer.size() < KEPT_ANSWER_BYTES)
            answer.append(buffer, got);
        if (pastDeadline(start))
            finding("the connection did not end", answer);
    }
}

// Every answer begins with our status line; "Error" is the phrase of a status the server
// has no name for, which it should never send.
void checkAnswer(const QByteArray &answer)
{
    if (answer.isEmpty())
        return;
    const bool statusLine = answer.startsWith("HTTP/1.1 ") && answer.size() > 13
        && answer[9] >= '1' && answer[9] <= '5' && std::isdigit(uchar(answer[10])) && std::isdigit(uchar(answer[11]))
        && answer[12] == ' ';
    if (!statusLine || answer.mid(13, 5) == "Error")
        finding("answer without a known status line", answer);
    if (answer.contains("not to be served"))
        finding("a file outside the folder was served", answer);
}

void waitForCount(Fixture &f)
{
    const auto start = std::chrono::steady_clock::now();
    while (f.disconnects != f.connects || f.server.ClientCount() != 0) {
        QCoreApplication::processEvents();
        if (pastDeadline(start))
            finding("the server kept a connection the client had closed");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = fixture();
    // 0..127: all at once; 128..255: pieces of 1..128 bytes.
    size_t piece = size;
    if (size > 0) {
        piece = data[0] < 128 ? size : size_t(data[0] - 127);
        ++data;
        --size;
    }
    const int fd = connectClient(f.port);
    const QByteArray answer = converse(fd, data, size, std::max<size_t>(piece, 1));
    ::close(fd);
    waitForCount(f);
    checkAnswer(answer);
    return 0;
}
