#!/usr/bin/env bash
# Screen capture on Wayland (desktop portal + PipeWire) against X11 (the screen grab), at the
# same resolution:
#  1. one capture tick in process (Google Benchmark): on the portal path the frame is already
#     held, so the tick is the capture file and slide.jpg, plus BM_CopyFrame (the frame
#     copied out of its stream buffer) when the screen changed since the last tick; on X11
#     the tick includes the grab;
#  2. the program's own CPU use in screen capture mode at Refresh=3, over DURATION seconds
#     (default 30), on an Xvfb and on the headless sway of tests/wayland/.
# Usage: bench/portal_capture_bench.sh [DURATION]    (WLSTACK_SIZE, default 1920x1080)
# Everything talks to 127.0.0.1; every process started here is ended by its PID.
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${1:-30}
SIZE=${WLSTACK_SIZE:-1920x1080}
scripts/setup.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_capture_tick vantelo

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash
chmod 755 "$work"
stop_stack() { bash tests/wayland/stop-stack.sh "$work/stack" >/dev/null 2>&1; }
on_cleanup stop_stack

echo_port=$(free_port)
/usr/bin/python3 - "$echo_port" >/dev/null 2>&1 <<'PY' &
import sys, http.server
class Echo(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<html><body>Current IP Address: 198.51.100.4</body></html>"
        self.send_response(200); self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *args): pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Echo).serve_forever()
PY
pids+=($!)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# idle_cpu NAME PLATFORM: runs the program in screen capture mode and prints its CPU use.
idle_cpu() {
    local app=$work/app-$1
    mkdir -p "$app"
    cp build/bench/vantelo "$app/vantelo"
    printf '[Settings]\r\nDNShost=127.0.0.1:%s\r\nPort=%s\r\nSendScreen=1\r\nRefresh=3\r\n' "$echo_port" "$(free_port)" >"$app/vantelo.ini"
    QT_QPA_PLATFORM=$2 "$app/vantelo" >"$work/$1.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    for _ in $(seq 150); do [ -s "$app/Slide2.jpg" ] && break; sleep 0.1; done
    [ -s "$app/Slide2.jpg" ] || { echo "$1: no capture tick (log: $(cat "$work/$1.log"))" >&2; return 1; }
    local before after hz
    before=$(cpu_ticks $pid)
    sleep "$DURATION"
    after=$(cpu_ticks $pid)
    hz=$(getconf CLK_TCK)
    kill $pid
    wait $pid 2>/dev/null || true
    awk -v d=$((after - before)) -v hz="$hz" -v s="$DURATION" -v n="$1" \
        'BEGIN { printf "%-8s idle CPU at Refresh=3: %.2f %% of a core (%d ticks of 1/%d s in %d s)\n", n, 100 * d / hz / s, d, hz, s }'
}

echo "== X11 (Xvfb $SIZE)"
unset WAYLAND_DISPLAY
display=:78
Xvfb $display -screen 0 "${SIZE}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display QT_QPA_PLATFORM=xcb build/bench/bench/bench_capture_tick --benchmark_min_time=2 \
    --benchmark_filter='BM_CaptureTick|BM_GrabOnly'
DISPLAY=$display idle_cpu x11 xcb

echo "== Wayland portal (headless sway $SIZE)"
WLSTACK_SIZE=$SIZE bash tests/wayland/start-stack.sh "$work/stack" >/dev/null
(
    source "$work/stack/env.sh"
    build/bench/bench/bench_capture_tick --portal --benchmark_min_time=2 --benchmark_filter='BM_CaptureTick|BM_GrabOnly|BM_CopyFrame'
    idle_cpu portal wayland
)
