#!/usr/bin/env bash
# Load test of the web server against nginx with one worker, side by side in one run: wrk
# with keep-alive fetches the viewer page "/" and slide.jpg as a 10 KB and as a 200 KB
# picture from each, at 50 and at 1,000 connections, on 127.0.0.1 only, and prints one table
# of medians. The program's server runs twice: from the files ("vantelo"), and with the live
# page's handler in front, which answers slide.jpg from the picture it holds in memory, as
# the program does once it has published one ("live").
#   bench/http_bench.sh [DURATION [ROUNDS]]   (DURATION as wrk takes it, default 5s; 5 rounds)
# The rounds take turns between the servers, so that other load on the machine falls on
# all alike.
set -euo pipefail
cd "$(dirname "$0")/.."
duration="${1:-5s}"
rounds="${2:-5}"
connection_counts=(50 1000)
# slide.jpg is written at each size in turn; a row's path names the size.
picture_sizes=(10240 204800)

scripts/setup.sh bench
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
# wrk and both servers hold a descriptor per connection.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_http_server >/dev/null

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash

# The same two files for both servers, each from its own copy, readable by nginx's
# unprivileged worker.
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
cp -a "$work/www" "$work/www-nginx"
cp -a "$work/www" "$work/www-live"
chmod 755 "$work" "$work/www" "$work/www-nginx" "$work/www-live"
chmod 644 "$work/www/"* "$work/www-nginx/"* "$work/www-live/"*

backlog="$(cat /proc/sys/net/core/somaxconn)"
nginx_port="$(free_port)"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
worker_rlimit_nofile 8192;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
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
        # The same listen queue as the program's (the system's maximum; nginx's own is 511).
        listen 127.0.0.1:$nginx_port backlog=$backlog;
        root $work/www-nginx;
        index default.htm;
    }
}
CONF
"$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
pids+=("$!")

build/bench/bench/bench_http_server "$work/www" 0 > "$work/ours.port" &
pids+=("$!")
build/bench/bench/bench_http_server --live "$work/www-live" 0 > "$work/live.port" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/ours.port" ] && [ -s "$work/live.port" ] && break; sleep 0.1; done
declare -A port=([vantelo]="$(cat "$work/ours.port")" [live]="$(cat "$work/live.port")" [nginx]="$nginx_port")
servers=(vantelo live nginx)
for name in "${servers[@]}"; do wait_listening "${port[$name]}"; done

# wrk's latency as milliseconds.
to_ms() {
    awk -v t="$1" 'BEGIN {
        v = t + 0
        if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v += 0; else if (t ~ /m$/) v *= 60000; else if (t ~ /s$/) v *= 1000
        printf "%.2f", v }'
}

# One wrk thread: the machine's other core belongs to the server under test.
declare -A rps p99
run_wrk() {
    local name="$1" path="$2" connections="$3" key="$1 $2 $3"
    wrk -t1 -c"$connections" -d"$duration" --latency "http://127.0.0.1:${port[$name]}${path%% *}" > "$work/wrk.out"
    local r l errors
    r="$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$work/wrk.out")"
    l="$(to_ms "$(awk '$1 == "99%" {print $2}' "$work/wrk.out")")"
    errors="$(awk '/Socket errors|Non-2xx/ {sub(/^ */, ""); printf "%s; ", $0}' "$work/wrk.out")"
    rps[$key]+="$r "
    p99[$key]+="$l "
    printf '%-8s %-16s %5s %10s %10s  %s\n' "$name" "$path" "$connections" "$r" "$l" "$errors"
}

# Writes slide.jpg of size bytes for every server; the live one publishes it anew, as the
# program does after writing it.
picture_of_size() {
    local dir
    head -c "$1" /dev/urandom > "$work/slide.jpg"
    for dir in www www-nginx www-live; do cp "$work/slide.jpg" "$work/$dir/slide.jpg"; chmod 644 "$work/$dir/slide.jpg"; done
    curl -s -X POST -H 'Content-Length: 0' "http://127.0.0.1:${port[live]}/publish" >/dev/null
}
path_label() { [ "$1" = / ] && echo / || echo "/slide.jpg $(( $2 / 1024 ))K"; }

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The median of the rounds' own ratios: the two runs of a round ran side by side, under the
# same load from elsewhere.
paired_ratio() {
    paste -d' ' <(echo "$1" | tr ' ' '\n' | grep .) <(echo "$2" | tr ' ' '\n' | grep .) \
        | awk '$2 > 0 {print $1 / $2}' | median | xargs printf '%.2f'
}

echo "wrk 1 thread, keep-alive, $duration a run, $rounds rounds; 127.0.0.1; listen queues $backlog"
echo "machine load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-16s %5s %10s %10s\n' server path conns requests/s p99-ms
rows=()
for round in $(seq "$rounds"); do
    order=("${servers[@]}")
    [ $((round % 2)) -eq 0 ] && order=(nginx live vantelo)
    for size in "${picture_sizes[@]}"; do
        picture_of_size "$size"
        for connections in "${connection_counts[@]}"; do
            for path in / /slide.jpg; do
                # The page is the same at every picture size: measured with the first.
                [ "$path" = / ] && [ "$size" != "${picture_sizes[0]}" ] && continue
                label=$(path_label "$path" "$size")
                [ "$round" -eq 1 ] && rows+=("$label|$connections")
                for name in "${order[@]}"; do run_wrk "$name" "$label" "$connections"; done
            done
        done
    done
done
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "medians of $rounds rounds; ratio: against nginx, the median of the rounds' ratios"
printf '%-16s %5s | %10s %10s %10s %6s %6s | %8s %8s %8s\n' "" "" "requests/s" "" "" "" "" "p99 (ms)" "" ""
printf '%-16s %5s | %10s %10s %10s %6s %6s | %8s %8s %8s\n' path conns vantelo live nginx ours live vantelo live nginx
for row in "${rows[@]}"; do
    path=${row%|*} connections=${row#*|}
    ours="vantelo $path $connections" live="live $path $connections" theirs="nginx $path $connections"
    printf '%-16s %5s | %10.0f %10.0f %10.0f %6s %6s | %8.2f %8.2f %8.2f\n' "$path" "$connections" \
        "$(echo "${rps[$ours]}" | median)" "$(echo "${rps[$live]}" | median)" "$(echo "${rps[$theirs]}" | median)" \
        "$(paired_ratio "${rps[$ours]}" "${rps[$theirs]}")" "$(paired_ratio "${rps[$live]}" "${rps[$theirs]}")" \
        "$(echo "${p99[$ours]}" | median)" "$(echo "${p99[$live]}" | median)" "$(echo "${p99[$theirs]}" | median)"
done
