// Speed of the publishing step (decode a slide file, stretch it to the view, encode it at
// quality 90, write slide.jpg) for a 24-megapixel camera picture and a full-HD one, and of
// the slide view taking the 24-megapixel one.
//
//   bench_publish                         Google Benchmark run (in-process figures)
//   bench_publish --make-source F W H     writes a photo-like W x H JPEG (quality 92) to F
//   bench_publish --publish S T W H       one publishing step of S into T at W x H, for
//                                         timing whole processes beside other tools

#include "image/jpeg_image.h"
#include "image/picture.h"
#include "publish/scale_jpeg.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace vantelo;

namespace {

constexpr int VIEW_WIDTH = 1280;
constexpr int VIEW_HEIGHT = 720;

// Smooth shading with fine texture, so the encoder meets something like a photograph
// rather than flat colour.
QImage photoLike(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double fx = double(x) / width;
            const int grain = int(noise & 31) - 16;
            const int r = int(128 + 100 * std::sin(6.0 * fx + 2.0 * fy)) + grain;
            const int g = int(128 + 90 * std::cos(4.0 * fy - 3.0 * fx)) + grain;
            const int b = int(110 + 80 * std::sin(9.0 * fx * fy)) + grain;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return picture;
}

void makeSource(const QString &fileName, int width, int height)
{
    TJPEGImage jpeg;
    jpeg.setCompressionQuality(92);
    jpeg.Assign(photoLike(width, height));
    jpeg.SaveToFile(fileName);
}

struct Sources {
    QTemporaryDir dir;
    QString camera = dir.filePath(QStringLiteral("camera.jpg"));
    QString fullHd = dir.filePath(QStringLiteral("fullhd.jpg"));
    QString target = dir.filePath(QStringLiteral("slide.jpg"));

    Sources()
    {
        makeSource(camera, 6000, 4000);
        makeSource(fullHd, 1920, 1080);
    }
};

Sources &sources()
{
    static Sources made;
    return made;
}

void publish(benchmark::State &state, const QString &source)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScaleJpegFile(source, sources().target, VIEW_HEIGHT, VIEW_WIDTH));
}

void BM_Publish24Megapixel(benchmark::State &state) { publish(state, sources().camera); }
void BM_PublishFullHd(benchmark::State &state) { publish(state, sources().fullHd); }

BENCHMARK(BM_Publish24Megapixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishFullHd)->Unit(benchmark::kMillisecond);

// The slide view taking a slide: the file read and its header parsed, then the picture
// decoded for a view of the given size (0 x 0: whole, as the view once did at every step).
void viewShows(benchmark::State &state, const QString &source)
{
    const QSize view(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadPicture(source).decode(view));
}

void BM_View24Megapixel(benchmark::State &state) { viewShows(state, sources().camera); }

BENCHMARK(BM_View24Megapixel)->Args({VIEW_WIDTH, VIEW_HEIGHT})->Args({0, 0})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        if (argc == 5 && std::strcmp(argv[1], "--make-source") == 0) {
            makeSource(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
            return 0;
        }
        if (argc == 6 && std::strcmp(argv[1], "--publish") == 0) {
            ScaleJpegFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[5]),
                          std::atoi(argv[4]));
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
