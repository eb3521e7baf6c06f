#!/usr/bin/env bash
# Viewers during a flood: the web server runs with 1,024 descriptors while a flood of 1,100
# connections holds every place (idle ones, or ones that sent only the start of a request and
# never finish it), and another client makes fresh GET / requests one after another, each
# given 2 s. Prints the share of fresh requests answered 200 and their latency.
#   bench/flood_bench.sh [FRESH_REQUESTS]   (default: 200)
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=${1:-200}

scripts/setup.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_http_server >/dev/null

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash
mkdir -p "$work/www"
echo '<html></html>' > "$work/www/default.htm"

# measure NAME HEAD: HEAD is what each flood connection sends ("" for nothing).
measure() {
    local name="$1" head="$2"
    rm -f "$work/port"
    prlimit --nofile=1024:1024 build/bench/bench/bench_http_server "$work/www" 0 > "$work/port" &
    server_pid=$!
    pids+=("$server_pid")
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    python3 - "$(cat "$work/port")" "$head" "$fresh" "$name" <<'PY'
import http.client, resource, socket, statistics, sys, time
port, head, fresh, name = int(sys.argv[1]), sys.argv[2].encode(), int(sys.argv[3]), sys.argv[4]
FLOOD = 1100
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
flood = []
for _ in range(FLOOD):
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    flood.append(s)
time.sleep(1)
if head:
    for s in flood:
        try:
            s.send(head)
        except OSError:
            pass
time.sleep(0.5)
ok, took = 0, []
for _ in range(fresh):
    started = time.monotonic()
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
        c.request("GET", "/")
        r = c.getresponse()
        r.read()
        c.close()
        if r.status == 200:
            ok += 1
            took.append(time.monotonic() - started)
    except OSError:
        pass
p50 = statistics.median(took) * 1000 if took else float("nan")
worst = max(took) * 1000 if took else float("nan")
print(f"{name:<34} {ok:>4}/{fresh:<4} {100 * ok / fresh:>6.1f} % {p50:>8.2f} {worst:>8.2f}")
for s in flood:
    s.close()
PY
    stop_background "$server_pid"
}

printf '%-34s %9s %8s %8s %8s\n' "1,100 flood connections that are" answered share "p50 ms" "max ms"
measure "idle" ""
measure "half-sent requests" $'GET / HTTP/1.1\r\nHo'
