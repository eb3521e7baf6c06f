#!/usr/bin/env bash
# Load test of the web server against nginx with one worker: wrk with keep-alive at 50
# connections fetches the viewer page and a 200 KB picture from each, on 127.0.0.1 only.
#   bench/http_bench.sh [DURATION [ROUNDS]]   (DURATION as wrk takes it, default 10s; 3 rounds)
# The rounds take turns between the servers, so that other load on the machine falls on all
# of them alike; the table gives each run and the median.
set -euo pipefail
cd "$(dirname "$0")/.."
duration="${1:-10s}"
rounds="${2:-3}"
connections=50

scripts/setup.sh bench
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_http_server >/dev/null

work="$(mktemp -d)"
ours_pid=""
nginx_pid=""
cleanup() {
    local pid
    for pid in $ours_pid $nginx_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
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
    # The program closes a kept-alive connection after 100 requests; so does nginx here, so
    # that both do the same work (nginx's own default is 1000).
    keepalive_requests 100;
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

# The program's server as it runs (listen queue of 5), and the same with nginx's queue length.
declare -A port
start_ours() {
    local name="$1" file="$work/ours.port"
    shift
    build/bench/bench/bench_http_server "$work/www" 0 "$@" > "$file" &
    ours_pid="$ours_pid $!"
    for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
    port[$name]="$(cat "$file")"
    rm -f "$file"
}
start_ours vantelo
start_ours vantelo/511 511
port[nginx]="$nginx_port"
servers=(vantelo vantelo/511 nginx)
for name in "${servers[@]}"; do wait_listening "${port[$name]}"; done

# One wrk thread: the machine's other core belongs to the server under test.
declare -A runs
run_wrk() {
    local name="$1" path="$2"
    wrk -t1 -c"$connections" -d"$duration" --latency "http://127.0.0.1:${port[$name]}$path" > "$work/wrk.out"
    local rps p99 errors
    rps="$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$work/wrk.out")"
    p99="$(awk '$1 == "99%" {print $2}' "$work/wrk.out")"
    errors="$(awk '/Socket errors/ {sub(/^ *Socket errors: /, ""); printf "%s", $0}' "$work/wrk.out")"
    runs["$name $path"]+="$rps "
    printf '%-12s %-13s %10s %10s  %s\n' "$name" "$path" "$rps" "$p99" "$errors"
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "wrk, keep-alive, $connections connections, $duration a run, 1 thread, $rounds rounds; 127.0.0.1"
printf '%-12s %-13s %10s %10s\n' server path requests/s p99
for round in $(seq "$rounds"); do
    order=("${servers[@]}")
    [ $((round % 2)) -eq 0 ] && order=(nginx vantelo/511 vantelo)
    for path in /default.htm /slide.jpg; do
        for name in "${order[@]}"; do run_wrk "$name" "$path"; done
    done
done
echo
echo "median requests/s"
for path in /default.htm /slide.jpg; do
    line="$(printf '%-13s' "$path")"
    for name in "${servers[@]}"; do
        line+="$(printf ' %s %s' "$name" "$(echo "${runs["$name $path"]}" | median)")"
    done
    echo "$line"
done
