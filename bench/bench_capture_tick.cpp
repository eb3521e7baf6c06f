// One capture tick as screen capture mode runs it: grab the whole primary display,
// encode it at quality 30 into the capture file, republish it as slide.jpg at 1280 x 720.
// Run on a display of the size under test (capture_bench.sh starts a 1920 x 1080 Xvfb).
//
//   bench_capture_tick              Google Benchmark figures for the tick and its stages
//   bench_capture_tick --ticks N    N ticks and exit, for timing the whole process

#include "platform/jpeg_image.h"
#include "platform/screen_grabber.h"
#include "publish/scale_jpeg.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace vantelo;

namespace {

struct Tick {
    QTemporaryDir dir;
    std::unique_ptr<IScreenGrabber> grabber = makeQtScreenGrabber();

    void run()
    {
        TJPEGImage jpeg;
        jpeg.setCompressionQuality(30);
        jpeg.Assign(grabber->grab());
        jpeg.SaveToFile(dir.filePath(QStringLiteral("Slide1.jpg")));
        ScaleJpegFile(dir.filePath(QStringLiteral("Slide1.jpg")), dir.filePath(QStringLiteral("slide.jpg")), 720, 1280);
    }
};

void BM_CaptureTick(benchmark::State &state)
{
    Tick tick;
    for (auto _ : state)
        tick.run();
}
BENCHMARK(BM_CaptureTick)->Unit(benchmark::kMillisecond);

void BM_GrabOnly(benchmark::State &state)
{
    auto grabber = makeQtScreenGrabber();
    for (auto _ : state)
        benchmark::DoNotOptimize(grabber->grab());
}
BENCHMARK(BM_GrabOnly)->Unit(benchmark::kMillisecond);

void BM_EncodeQuality30(benchmark::State &state)
{
    auto grabber = makeQtScreenGrabber();
    TJPEGImage jpeg;
    jpeg.setCompressionQuality(30);
    jpeg.Assign(grabber->grab());
    for (auto _ : state)
        benchmark::DoNotOptimize(jpeg.encode());
}
BENCHMARK(BM_EncodeQuality30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--ticks") == 0) {
        Tick tick;
        for (int i = std::atoi(argv[2]); i > 0; --i)
            tick.run();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
