// One capture tick as screen capture mode runs it: grab the whole primary display,
// encode it at quality 30 into the capture file, republish it as slide.jpg at 1280 x 720.
// Run on a display of the size under test (capture_bench.sh starts a 1920 x 1080 Xvfb;
// portal_capture_bench.sh a headless sway with the screen-capture portal).
//
//   bench_capture_tick [--portal] [--share S]              Google Benchmark figures for the tick and its stages
//   bench_capture_tick [--portal] [--share S] --ticks N    N ticks and exit, for timing the whole process
//
// --portal captures through the desktop portal and PipeWire (the session opened once, before
// the figures, as entering the mode does; the desktop's picker chooses what), otherwise
// through the X11 grab of what --share names, as the settings key Share does (default: the
// primary screen).

#include "capture/portal_screen_grabber.h"
#include "capture/share_target.h"
#include "capture/video_frame.h"
#include "capture/x11_screen_grabber.h"
#include "image/jpeg_image.h"
#include "publish/scale_jpeg.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace vantelo;

namespace {

// The backend under test, chosen and opened by main().
IScreenGrabber *grabber = nullptr;

struct Tick {
    QTemporaryDir dir;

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
    for (auto _ : state)
        benchmark::DoNotOptimize(grabber->grab());
}
BENCHMARK(BM_GrabOnly)->Unit(benchmark::kMillisecond);

void BM_EncodeQuality30(benchmark::State &state)
{
    TJPEGImage jpeg;
    jpeg.setCompressionQuality(30);
    jpeg.Assign(grabber->grab());
    for (auto _ : state)
        benchmark::DoNotOptimize(jpeg.encode());
}
BENCHMARK(BM_EncodeQuality30)->Unit(benchmark::kMillisecond);

// What a portal capture adds when the screen changed since the last tick: the newest frame
// copied out of the stream's buffer (here a buffer of the display's size in memory).
void BM_CopyFrame(benchmark::State &state)
{
    const QImage screen = grabber->grab().convertToFormat(QImage::Format_RGB32);
    VideoFrameView frame;
    frame.width = screen.width();
    frame.height = screen.height();
    frame.stride = screen.bytesPerLine();
    frame.pixels = FramePixels::BGRx;
    frame.data = screen.constBits();
    frame.size = screen.sizeInBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(copyVideoFrame(frame));
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMillisecond);

// Takes "--name" (and its value, when it has one) off the front of the arguments.
bool takeOption(int &argc, char **&argv, const char *name, const char **value = nullptr)
{
    if (argc < 2 || std::strcmp(argv[1], name) != 0 || (value && argc < 3))
        return false;
    const int taken = value ? 2 : 1;
    if (value)
        *value = argv[2];
    argv[taken] = argv[0];
    argc -= taken;
    argv += taken;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool portal = takeOption(argc, argv, "--portal");
    const char *share = "";
    takeOption(argc, argv, "--share", &share);
    CaptureRun run;
    run.target = shareTargetOf(QString::fromUtf8(share)).value_or(ShareTarget::primaryScreen());
    const std::unique_ptr<IScreenGrabber> chosen
        = portal ? makePortalScreenGrabber(QDBusConnection::sessionBus()) : makeX11ScreenGrabber();
    grabber = chosen.get();
    grabber->beginCapture(run);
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
