#!/usr/bin/env bash
# One capture tick sharing one monitor of two (1920 x 1080 each) against the whole desktop
# (3840 x 1080), on X11 and on Wayland:
#  - X11: Xorg with the dummy driver and two monitors (as tests/e2e/share_monitor.sh makes
#    them), a photo-like picture across both; bench_capture_tick with --share monitor:DUMMY1
#    and --share desktop (grab, capture file at quality 30, slide.jpg at 1280 x 720), and the
#    grab alone;
#  - Wayland: the headless sway of tests/wayland/ with two 1920 x 1080 outputs, the portal's
#    picker naming the second; the same benchmarks with --portal, and the copy of a frame out
#    of its stream buffer. xdg-desktop-portal-wlr shares one output at a time, so the whole
#    desktop is measured on a sway with one 3840 x 1080 output instead.
# Usage: bench/share_capture_bench.sh [MIN_TIME]     (Google Benchmark's, default 2 s)
# Everything talks to 127.0.0.1; every process started here is ended by its PID.
set -euo pipefail
cd "$(dirname "$0")/.."
MIN_TIME=${1:-2}
scripts/setup.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_capture_tick vantelo

# The test helpers start the X server and the desktop; they want a program to copy.
source tests/e2e/lib/common.bash build/bench/vantelo
source "$E2E_LIB/two_monitors.bash"
bench=$PWD/build/bench/bench/bench_capture_tick
figures() { "$bench" "$@" --benchmark_min_time="$MIN_TIME" --benchmark_filter='BM_CaptureTick|BM_GrabOnly|BM_CopyFrame'; }

echo "== X11: Xorg (dummy driver), two monitors of 1920 x 1080"
start_two_monitors 1920x1080 1920x1080
# The same photo-like picture (ImageMagick's plasma) across the desktop on X11 and Wayland, so
# that the encoder has the same work.
convert -size 3840x1080 -seed 7 plasma:fractal -blur 0x1 "$WORK/photo.png"
convert "$WORK/photo.png" -crop 1920x1080+0+0 +repage "$WORK/left.png"
convert "$WORK/photo.png" -crop 1920x1080+1920+0 +repage "$WORK/right.png"
display -window root "$WORK/photo.png" || true
for share in monitor:DUMMY1 desktop; do
    echo "-- Share=$share"
    QT_QPA_PLATFORM=offscreen figures --share "$share"
done

HARNESS=$PWD/tests/wayland
STACK=$(mktemp -d)
chmod 755 "$STACK"
trap 'bash "$HARNESS/stop-stack.sh" "$STACK/one" >/dev/null 2>&1; bash "$HARNESS/stop-stack.sh" "$STACK/two" >/dev/null 2>&1; rm -rf "$STACK"; cleanup' EXIT
printf '#!/bin/sh\necho HEADLESS-2\n' >"$STACK/chooser.sh"
chmod 755 "$STACK/chooser.sh"
cp "$WORK/photo.png" "$WORK/left.png" "$WORK/right.png" "$STACK/"
chmod 644 "$STACK"/*.png

echo "== Wayland: headless sway, the portal's picker naming the second of two 1920 x 1080 outputs"
WLSTACK_SIZE=1920x1080 WLSTACK_CHOOSER=$STACK/chooser.sh bash "$HARNESS/start-stack.sh" "$STACK/two" >/dev/null
(
    source "$STACK/two/env.sh"
    $WLSTACK_AS swaymsg create_output >/dev/null
    sleep 1
    $WLSTACK_AS swaymsg output HEADLESS-1 bg "$STACK/left.png" stretch >/dev/null
    $WLSTACK_AS swaymsg output HEADLESS-2 mode 1920x1080@5Hz position 1920 0 bg "$STACK/right.png" stretch >/dev/null
    sleep 1
    QT_QPA_PLATFORM=offscreen figures --portal
)
bash "$HARNESS/stop-stack.sh" "$STACK/two" >/dev/null

echo "== Wayland: headless sway, one output of 3840 x 1080 (the whole desktop's size)"
WLSTACK_SIZE=3840x1080 bash "$HARNESS/start-stack.sh" "$STACK/one" >/dev/null
(
    source "$STACK/one/env.sh"
    $WLSTACK_AS swaymsg output HEADLESS-1 bg "$STACK/photo.png" stretch >/dev/null
    sleep 1
    QT_QPA_PLATFORM=offscreen figures --portal
)
