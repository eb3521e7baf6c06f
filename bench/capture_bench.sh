#!/usr/bin/env bash
# One screen capture tick of Vantelo against ImageMagick's "import -window root" on the
# same 1920 x 1080 virtual screen. Installs what it needs, builds a release benchmark,
# starts Xvfb itself and stops it at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench --target bench_capture_tick

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash
display=:77
Xvfb $display -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=("$!")
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

echo "== in-process figures (per tick and per stage)"
build/bench/bench/bench_capture_tick --benchmark_min_time=2
echo "== whole process, 10 ticks each: Vantelo tick vs import -window root -quality 30 (10 runs)"
hyperfine -N --warmup 1 --runs 10 \
    "build/bench/bench/bench_capture_tick --ticks 10" \
    "sh -c 'for i in 1 2 3 4 5 6 7 8 9 10; do import -window root -quality 30 $work/x.jpg; done'"
