#!/usr/bin/env bash
# Times one publishing step (decode a slide file, stretch it to a 1280 x 720 view, encode
# at quality 90, write slide.jpg) beside vipsthumbnail and ImageMagick's convert -sample
# doing the same job, for a 24-megapixel camera picture and a 1920 x 1080 one. Whole
# processes are timed side by side with hyperfine; the in-process figures of the Google
# Benchmark program follow.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh bench

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench --target bench_publish
bench=build/bench/bench/bench_publish

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash
"$bench" --make-source "$work/camera.jpg" 6000 4000
"$bench" --make-source "$work/fullhd.jpg" 1920 1080

runs=${RUNS:-20}
for source in camera fullhd; do
    echo "== $source.jpg -> 1280 x 720, quality 90"
    hyperfine -N --warmup 3 --runs "$runs" \
        -n vantelo "$bench --publish $work/$source.jpg $work/slide.jpg 1280 720" \
        -n vipsthumbnail "vipsthumbnail $work/$source.jpg -s 1280x720! -o $work/vips.jpg[Q=90]" \
        -n "convert -sample" "/usr/bin/convert $work/$source.jpg -sample 1280x720! -quality 90 $work/magick.jpg"
done

echo "== in-process"
"$bench" --benchmark_min_time=2
