#!/usr/bin/env bash
# The live page's events on 127.0.0.1: how soon a published picture is held by every viewer,
# and what an idle live viewer costs the server.
#   bench/live_bench.sh [VIEWERS [GENERATIONS ["IDLE_VIEWERS..."]]]   (defaults: 1000, 30, "1000 5000")
# The server is the program's (bench_http_server --live: the live page's handler in front of
# the files, a 200 KB slide.jpg held as published). bench_live_viewers opens VIEWERS event
# streams, each with a kept-alive connection of its own for pictures, as the live page does,
# then publishes GENERATIONS times and measures from the moment of publishing to the last
# viewer's event and to the last viewer holding the whole new picture. Then, on a fresh
# server for each count, it holds IDLE_VIEWERS event streams open and reads the server's
# resident memory before and while they are held.
set -euo pipefail
cd "$(dirname "$0")/.."
viewers="${1:-1000}"
generations="${2:-30}"
read -r -a idle_counts <<< "${3:-1000 5000}"

scripts/setup.sh bench
ulimit -n "$(ulimit -Hn)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_http_server bench_live_viewers >/dev/null

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash
server_pid=""

mkdir -p "$work/www"
head -c 204800 /dev/urandom > "$work/www/slide.jpg"

start_server() {
    [ -n "$server_pid" ] && stop_background "$server_pid"
    rm -f "$work/port"
    build/bench/bench/bench_http_server --live "$work/www" 0 > "$work/port" &
    server_pid=$!
    pids+=("$server_pid")
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    port=$(cat "$work/port")
}
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"; }

echo "machine load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start_server
build/bench/bench/bench_live_viewers measure "$port" "$port" "$viewers" "$viewers" "$generations"

echo
printf '%14s %14s %14s %16s\n' "idle viewers" "RSS before KiB" "RSS held KiB" "per viewer bytes"
for count in "${idle_counts[@]}"; do
    start_server
    sleep 0.5
    before=$(rss_kib)
    coproc HOLD { exec build/bench/bench/bench_live_viewers hold "$port" "$count" 4; }
    read -r held_line <&"${HOLD[0]}"
    sleep 2
    held=$(rss_kib)
    wait "$HOLD_PID" || true
    printf '%14s %14s %14s %16s   (%s)\n' "$count" "$before" "$held" "$(( (held - before) * 1024 / count ))" "$held_line"
done
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
