// Serves a folder with the program's web server until the process is ended, so that load
// generators can measure it:
//   bench_http_server FOLDER [PORT [BACKLOG]]
// PORT 0 or absent takes any free port; BACKLOG replaces the listen queue length the program
// uses (the system's maximum). The port is printed as the one line of output. Like the
// program, it first raises its soft limit on open files to the hard one.

#include "net/server/http_server.h"
#include "os/errors.h"
#include "os/open_file_limit.h"
#include "os/unix_signals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    vantelo::raiseOpenFileLimit();
    vantelo::ignoreBrokenPipeSignal();
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s FOLDER [PORT [BACKLOG]]\n", argv[0]);
        return 2;
    }
    vantelo::THttpServer server;
    server.DocDir = QString::fromLocal8Bit(argv[1]);
    server.DefaultDoc = QStringLiteral("default.htm");
    server.Port = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("0");
    if (argc == 4)
        server.ListenBacklog = QByteArray(argv[3]).toInt();
    server.Addr = QStringLiteral("127.0.0.1");
    server.setClientClass<vantelo::TMyHttpConnection>();
    try {
        server.Start();
    } catch (const vantelo::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%u\n", unsigned(server.boundPort()));
    std::fflush(stdout);
    return app.exec();
}
