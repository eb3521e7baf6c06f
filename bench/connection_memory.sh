#!/usr/bin/env bash
# Memory of the web server under many connections that each hold an unfinished request:
# idle ones, ones under the 16 KiB cap on a request head, and ones past it (answered 431).
# Each case starts a fresh server on 127.0.0.1, opens the connections, holds them 3 s and
# prints the server's resident memory before, while held, and 11 s after they closed.
#   bench/connection_memory.sh [CONNECTIONS...]   (default: 500 5000)
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(500 5000)

scripts/setup.sh bench
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_http_server >/dev/null

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash
mkdir -p "$work/www"
echo '<html></html>' > "$work/www/default.htm"

# CASE: the bytes each connection sends, a request head that never ends.
measure() {
    local name="$1" head_bytes="$2" connections="$3"
    rm -f "$work/port"
    build/bench/bench/bench_http_server "$work/www" 0 > "$work/port" &
    server_pid=$!
    pids+=("$server_pid")
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    python3 - "$(cat "$work/port")" "$server_pid" "$connections" "$head_bytes" "$name" <<'PY'
import resource, socket, sys, time
port, pid, count, size, name = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
def rss_mb():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
before = rss_mb()
head = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Fill: " + b"a" * size if size >= 0 else b""
sockets = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    try:
        s.send(head)
    except BlockingIOError:
        pass
    sockets.append(s)
time.sleep(3)
held = rss_mb()
for s in sockets:
    s.close()
time.sleep(11)   # the server hands freed memory back at its periodic checks
after = rss_mb()
print(f"{name:<28} {count:>6} {before:>9.1f} {held:>9.1f} {held - before:>9.1f} {after:>9.1f}")
PY
    stop_background "$server_pid"
}

printf '%-28s %6s %9s %9s %9s %9s\n' "each connection holds" conns "RSS MB" held rise "closed"
for connections in "${counts[@]}"; do
    measure "nothing (idle)" -1 "$connections"
    measure "an unfinished 1 KB head" 1000 "$connections"
    measure "an unfinished 15 KB head" 15000 "$connections"
    measure "a 70 KB head (refused)" 71680 "$connections"
done
