#!/usr/bin/env bash
# Load test of the web server against nginx with one worker: wrk with keep-alive at 50
# connections fetches the viewer page and a 200 KB picture from each, on 127.0.0.1 only.
#   bench/http_bench.sh [DURATION]     (DURATION as wrk takes it, default 10s)
set -euo pipefail
cd "$(dirname "$0")/.."
duration="${1:-10s}"
connections=50

need=()
command -v wrk >/dev/null || need+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx-light)
dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed" || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_http_server >/dev/null

work="$(mktemp -d)"
ours_pid=""
nginx_pid=""
cleanup() {
    [ -n "$ours_pid" ] && kill "$ours_pid" 2>/dev/null && wait "$ours_pid" 2>/dev/null
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The same two files for both servers, readable by nginx's unprivileged worker.
mkdir -p "$work/www" "$work/nginx"
cat > "$work/www/default.htm" <<'PAGE'
<HTML>
<HEAD>
<META HTTP-EQUIV="Refresh" CONTENT="3">
<META HTTP-EQUIV="Pragma" CONTENT="no-cache">
<META HTTP-EQUIV="Expires" CONTENT="-1">
<TITLE>Slide</TITLE>
</HEAD>
<BODY BGCOLOR="#000000" TOPMARGIN="0" LEFTMARGIN="0" MARGINWIDTH="0" MARGINHEIGHT="0">
<CENTER><IMG SRC="slide.jpg" WIDTH="1024" HEIGHT="768" BORDER="0"></CENTER>
</BODY>
</HTML>
PAGE
head -c 204800 /dev/urandom > "$work/www/slide.jpg"
chmod 755 "$work" "$work/www"
chmod 644 "$work/www/"*

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 30000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}

wait_listening() {
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "http_bench: nothing listens on port $1" >&2
    return 1
}

nginx_port="$(free_port)"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
    types { text/html htm html; image/jpeg jpg jpeg; }
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
        index default.htm;
    }
}
CONF
"$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!

build/bench/bench/bench_http_server "$work/www" 0 > "$work/ours.port" &
ours_pid=$!
for _ in $(seq 100); do [ -s "$work/ours.port" ] && break; sleep 0.1; done
ours_port="$(cat "$work/ours.port")"
wait_listening "$ours_port"
wait_listening "$nginx_port"

# One wrk thread: the machine's other core belongs to the server under test.
run_wrk() {
    wrk -t1 -c"$connections" -d"$duration" --latency "http://127.0.0.1:$1$2" > "$work/wrk.out"
    local rps avg p99 errors
    rps="$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")"
    avg="$(awk '$1 == "Latency" {print $2; exit}' "$work/wrk.out")"
    p99="$(awk '$1 == "99%" {print $2}' "$work/wrk.out")"
    errors="$(awk '/Non-2xx|Socket errors/ {printf "%s ", $0}' "$work/wrk.out")"
    printf '%-12s %-14s %12s %10s %10s  %s\n' "$3" "$2" "$rps" "$avg" "$p99" "$errors"
}

echo "wrk, keep-alive, $connections connections, $duration each, 1 thread; 127.0.0.1"
printf '%-12s %-14s %12s %10s %10s\n' server path requests/s latency p99
for path in /default.htm /slide.jpg; do
    run_wrk "$ours_port" "$path" vantelo
    run_wrk "$nginx_port" "$path" nginx
done
