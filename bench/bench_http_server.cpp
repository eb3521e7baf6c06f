// Serves a folder with the program's web server until the process is ended, so that load
// generators can measure it:
//   bench_http_server [--live [--push URL]] FOLDER [PORT [BACKLOG]]
// PORT 0 or absent takes any free port; BACKLOG replaces the listen queue length the program
// uses (the system's maximum). The port is printed as the one line of output. Like the
// program, it first raises its soft limit on open files to the hard one.
//
// --live puts the live page's handler in front of the files, as the program does, holding
// FOLDER/slide.jpg as its first picture. Then two more paths drive a benchmark:
//   POST /publish   publishes slide.jpg again as the next generation (the file's bytes,
//                   its time now) and answers the wall-clock time of that, in ns since 1970
//   GET /count      answers how many requests for slide.jpg the server has answered
// --push URL also posts each generation to a push server, as the program's LivePublishURL.

#include "net/server/http_server.h"
#include "net/server/live_handler.h"
#include "net/server/live_push.h"
#include "os/errors.h"
#include "os/file_beneath.h"
#include "os/open_file_limit.h"
#include "os/unix_signals.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

using namespace vantelo;

LivePicture pictureFrom(const QString &folder, qint64 generation)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/slide.jpg"));
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    const FileBeneath facts = openFileForReading(path);
    return {generation, file.readAll(), facts.facts.modifiedSeconds, facts.facts.modifiedNanoseconds, path};
}

// The benchmark's own two paths in front of the live handler.
class BenchControl final : public IRequestHandler {
public:
    BenchControl(std::shared_ptr<LiveHandler> live, QString folder, LivePush *push)
        : m_live(std::move(live)), m_folder(std::move(folder)), m_push(push)
    {
        m_live->publish(pictureFrom(m_folder, 1));
    }

    HttpAnswer answer(const HttpRequest &request, RequestContext &context) override
    {
        if (request.method == HTTP_POST && request.target == "/publish") {
            LivePicture picture = pictureFrom(m_folder, m_live->generation() + 1);
            picture.modifiedSeconds = std::time(nullptr);
            picture.modifiedNanoseconds = 0;
            const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch()).count();
            const qint64 generation = picture.generation;
            m_live->publish(std::move(picture));
            if (m_push)
                m_push->publish(generation);
            return answerBytes("text/plain", QByteArray::number(now), context.line, false);
        }
        if (request.target == "/count")
            return answerBytes("text/plain", QByteArray::number(m_pictures), context.line, request.isHead());
        if (request.target.startsWith("/slide.jpg"))
            ++m_pictures;
        return m_live->answer(request, context);
    }

private:
    std::shared_ptr<LiveHandler> m_live;
    QString m_folder;
    LivePush *m_push;
    qint64 m_pictures = 0;
};

} // namespace

int main(int argc, char **argv)
{
    vantelo::raiseOpenFileLimit();
    vantelo::ignoreBrokenPipeSignal();
    QCoreApplication app(argc, argv);
    bool live = false;
    QString pushUrl;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--live") == 0)
            live = true;
        else if (std::strcmp(argv[first], "--push") == 0 && first + 1 < argc)
            pushUrl = QString::fromLocal8Bit(argv[++first]);
        else
            break;
    }
    const int rest = argc - first;
    if (rest < 1 || rest > 3) {
        std::fprintf(stderr, "usage: %s [--live [--push URL]] FOLDER [PORT [BACKLOG]]\n", argv[0]);
        return 2;
    }
    vantelo::THttpServer server;
    server.DocDir = QString::fromLocal8Bit(argv[first]);
    server.DefaultDoc = QStringLiteral("default.htm");
    server.Port = rest >= 2 ? QString::fromLocal8Bit(argv[first + 1]) : QStringLiteral("0");
    if (rest == 3)
        server.ListenBacklog = QByteArray(argv[first + 2]).toInt();
    server.Addr = QStringLiteral("127.0.0.1");
    server.setClientClass<vantelo::TMyHttpConnection>();
    vantelo::LivePush push;
    try {
        if (live) {
            if (!pushUrl.isEmpty())
                push.setUrl(pushUrl);
            auto handler = std::make_shared<vantelo::LiveHandler>(server.handler());
            server.setHandler(std::make_shared<BenchControl>(handler, server.DocDir, pushUrl.isEmpty() ? nullptr : &push));
        }
        server.Start();
    } catch (const vantelo::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%u\n", unsigned(server.boundPort()));
    std::fflush(stdout);
    return app.exec();
}
