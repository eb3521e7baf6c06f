// What answering one request costs in the web server, without the sockets: the file opened
// beneath the folder, its header written, and for a conditional request the date read.
//   bench_http_answer [Google Benchmark options]
// A viewer's browser reloads the page and the picture with If-Modified-Since set to the
// Last-Modified it was given; other clients send the same date in another form, which has
// to be read.

#include "net/server/http_answer.h"
#include "net/server/http_date.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace vantelo;

struct Site {
    QTemporaryDir dir;
    DocumentFolder folder;
    QByteArray lastModified;   // of slide.jpg, as the server writes it

    Site()
    {
        QFile picture(dir.filePath(QStringLiteral("slide.jpg")));
        if (!picture.open(QIODevice::WriteOnly) || picture.write(QByteArray(200 * 1024, 'j')) != 200 * 1024)
            std::fprintf(stderr, "cannot write the picture\n");
        picture.close();
        folder = openDocumentFolder(dir.path(), QStringLiteral("default.htm"));
        HttpRequest request;
        request.target = "/slide.jpg";
        const QByteArray head = answerRequest(request, folder, ConnectionLine::None).head;
        const qsizetype at = head.indexOf("Last-Modified: ") + 15;
        lastModified = head.mid(at, head.indexOf('\r', at) - at);
    }
};

Site &site()
{
    static Site instance;
    return instance;
}

void answer(benchmark::State &state, const QByteArray &ifModifiedSince, int status)
{
    HttpRequest request;
    request.target = "/slide.jpg";
    request.keepAlive = true;
    request.ifModifiedSince = ifModifiedSince;
    for (auto _ : state) {
        HttpAnswer answer = answerRequest(request, site().folder, ConnectionLine::None);
        if (answer.status != status)
            state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(answer.head.data());
    }
}

// The picture whole: no If-Modified-Since.
void BM_AnswerWhole(benchmark::State &state)
{
    answer(state, {}, 200);
}

// 304 to a browser that sends back the Last-Modified it was given.
void BM_AnswerNotModifiedSameText(benchmark::State &state)
{
    answer(state, site().lastModified, 304);
}

// 304 to the same date in RFC 850's form, which has to be read.
void BM_AnswerNotModifiedOtherForm(benchmark::State &state)
{
    const std::optional<qint64> seconds = parseHttpDate(site().lastModified);
    QByteArray rfc850 = formatHttpDate(*seconds);
    rfc850.replace(7, 1, "-").replace(11, 1, "-").remove(12, 2);   // "Sun, 06-Nov-94 ..."
    answer(state, rfc850, 304);
}

void BM_ParseHttpDate(benchmark::State &state)
{
    const QByteArray text = state.range(0) == 0 ? QByteArray("Sun, 06 Nov 1994 08:49:37 GMT")
                          : state.range(0) == 1 ? QByteArray("Sunday, 06-Nov-94 08:49:37 GMT")
                                                : QByteArray("Sun Nov  6 08:49:37 1994");
    for (auto _ : state)
        benchmark::DoNotOptimize(parseHttpDate(text));
}

void BM_FormatHttpDate(benchmark::State &state)
{
    qint64 seconds = 784111777;
    for (auto _ : state)
        benchmark::DoNotOptimize(formatHttpDate(++seconds).data());
}

} // namespace

BENCHMARK(BM_AnswerWhole);
BENCHMARK(BM_AnswerNotModifiedSameText);
BENCHMARK(BM_AnswerNotModifiedOtherForm);
BENCHMARK(BM_ParseHttpDate)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FormatHttpDate);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
