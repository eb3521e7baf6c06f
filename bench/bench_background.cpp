/*
 * Times a silver-to-navy gradient fill into an in-memory RGB32 image, with width and height taken
 * from the registered argument pairs.
 */
#include "toolkit/colors.h"
#include "widgets/dxf_background.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

using namespace vantelo;

namespace {

// One paint of the gradient: 256 fills, however large the area.
void paintGradient(benchmark::State &state)
{
    QImage target(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    for (auto _ : state) {
        // The painter is begun and ended inside the loop, so its set-up counts in each timing.
        QPainter painter(&target);
        FillGradient(painter, target.rect(), clSilver, clNavy, true);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(std::to_string(target.width()) + "x" + std::to_string(target.height()));
}

} // namespace

BENCHMARK(paintGradient)->Args({3840, 2160})->Args({510, 325})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
