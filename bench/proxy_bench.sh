#!/usr/bin/env bash
# A large audience through nginx as a caching reverse proxy (contrib/nginx/vantelo.conf)
# in front of Vantelo, everything on 127.0.0.1: Vantelo captures a virtual screen and
# republishes every second while wrk plays CONNECTIONS viewers against nginx for DURATION.
#   bench/proxy_bench.sh [DURATION [CONNECTIONS [REFRESH]]]   (defaults: 20s, 1000, 1 s)
# Prints the requests per second served to viewers, the requests per second that reached
# Vantelo, wrk's latency percentiles, the age of the picture a viewer got, and how busy
# the machine was.
set -euo pipefail
cd "$(dirname "$0")/.."
duration="${1:-20s}"
connections="${2:-1000}"
seconds="${duration%s}"
refresh="${3:-1}"

scripts/setup.sh bench
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target vantelo >/dev/null

# wrk and nginx each hold a descriptor per viewer.
ulimit -n "$(ulimit -Hn)"

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash
fail() { echo "proxy_bench: $*" >&2; exit 1; }

# An answer 200, not only a listening port: Vantelo listens before its first picture is
# published, and nginx must have fetched one before the viewers come.
wait_answer() {
    for _ in $(seq 150); do
        [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1$2")" = 200 ] && return 0
        sleep 0.2
    done
    fail "no answer on port $1 for $2"
}

# The address-echo service the program asks at start.
echo_port=$(free_port)
python3 - "$echo_port" >/dev/null 2>&1 <<'PY' &
import sys, http.server
class Echo(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<html><body>Current IP Address: 198.51.100.4</body></html>"
        self.send_response(200); self.send_header("Content-Length", str(len(body)))
        self.end_headers(); self.wfile.write(body)
    def log_message(self, *args): pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Echo).serve_forever()
PY
pids+=($!)

# A full-HD virtual screen with a photo-like background, so captures weigh what real ones do.
for n in $(seq 150 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
convert -size 480x270 plasma:fractal -blur 0x1 -resize 1920x1080! "$work/background.png"
display -title background -geometry +0+0 "$work/background.png" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool search --onlyvisible --name '^background$' >/dev/null 2>&1 && break; sleep 0.2; done

# Vantelo in screen mode, from its own folder, with a 1280 x 720 slide view.
origin_port=$(free_port)
mkdir -p "$work/app"
cp build/bench/vantelo "$work/app/vantelo"
printf '[Settings]\r\nDNShost=127.0.0.1:%s\r\nPort=%s\r\nSendScreen=1\r\nRefresh=%s\r\nWidth=1296\r\nHeight=800\r\nTop=40\r\nLeft=40\r\n' \
    "$echo_port" "$origin_port" "$refresh" >"$work/app/vantelo.ini"
(cd "$work" && exec env QT_QPA_PLATFORM=xcb "$work/app/vantelo" >"$work/app.log" 2>&1) &
vantelo_pid=$!
pids+=("$vantelo_pid")
wait_answer "$origin_port" /slide.jpg

# nginx with the shipped settings; only the ports and the cache folder are this run's.
proxy_port=$(free_port)
mkdir -p "$work/nginx/cache"
sed -e "s|^\( *\)listen 80;|\1listen 127.0.0.1:$proxy_port;|" \
    -e '/^ *listen \[::\]:80;/d' \
    -e "s|server 127.0.0.1:8080;|server 127.0.0.1:$origin_port;|" \
    -e "s|proxy_cache_path /var/cache/nginx/vantelo |proxy_cache_path $work/nginx/cache |" \
    contrib/nginx/vantelo.conf >"$work/nginx/vantelo.conf"
for pattern in "listen 127.0.0.1:$proxy_port;" "server 127.0.0.1:$origin_port;" "proxy_cache_path $work/nginx/cache "; do
    grep -qF "$pattern" "$work/nginx/vantelo.conf" || fail "contrib/nginx/vantelo.conf no longer has the line this script adapts ($pattern)"
done
! grep -q 'listen .*:80;' "$work/nginx/vantelo.conf" || fail "contrib/nginx/vantelo.conf listens on port 80 twice"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
worker_rlimit_nofile 8192;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    # The requests that went on to Vantelo are logged, to count them: background updates
    # are subrequests, and the stale answer given meanwhile is logged with status "-".
    log_subrequest on;
    map \$upstream_addr \$to_origin { "" 0; default 1; }
    log_format origin '\$msec \$upstream_cache_status \$uri \$upstream_status';
    access_log $work/nginx/origin.log origin if=\$to_origin;
    include $work/nginx/vantelo.conf;
}
CONF
chmod 755 "$work"
chmod -R a+rwX "$work/nginx"
"$nginx_bin" -t -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" 2>"$work/nginx/test.log" \
    || fail "nginx refuses the settings: $(cat "$work/nginx/test.log")"
"$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
pids+=("$nginx_pid")
wait_answer "$proxy_port" /
wait_answer "$proxy_port" /slide.jpg
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "If-Modified-Since: $(curl -sI "http://127.0.0.1:$proxy_port/" | sed -n 's/^Last-Modified: //Ip' | tr -d '\r')" "http://127.0.0.1:$proxy_port/")" = 304 ] \
    || fail "nginx does not answer If-Modified-Since with 304"

# The screen changes all the time (the window glides), so every capture is a new picture.
window=""
for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name '^Vantelo' | head -1) && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no Vantelo window"
(x=40; while :; do x=$(((x + 3) % 600)); xdotool windowmove "$window" "$x" 40; sleep 0.1; done) >/dev/null 2>&1 &
pids+=($!)
sleep 2

# Viewers reload the page and the picture, in turns.
cat >"$work/viewers.lua" <<'LUA'
local paths = { "/", "/slide.jpg" }
local n = 0
request = function()
    n = n + 1
    return wrk.format("GET", paths[n % 2 + 1])
end
LUA

cpu_jiffies() { awk '/^cpu / {print $2+$3+$4+$6+$7+$8, $2+$3+$4+$5+$6+$7+$8}' /proc/stat; }
process_jiffies() {  # the CPU time of a process and its children still running
    local total=0 pid
    for pid in "$@" $(pgrep -P "$1" 2>/dev/null); do
        [ -r "/proc/$pid/stat" ] || continue
        total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$total"
}

load_before=$(cut -d' ' -f1 /proc/loadavg)
python3 bench/proxy_probe.py "$work/app" "$proxy_port" "$seconds" >"$work/probe.out" &
probe_pid=$!
pids+=("$probe_pid")
sleep 1.5
: >"$work/nginx/origin.log"
read -r busy0 all0 <<<"$(cpu_jiffies)"
vantelo0=$(process_jiffies "$vantelo_pid")
nginx0=$(process_jiffies "$nginx_pid")
wrk -t2 -c"$connections" -d"$duration" --timeout 10s --latency -s "$work/viewers.lua" \
    "http://127.0.0.1:$proxy_port/" >"$work/wrk.out"
read -r busy1 all1 <<<"$(cpu_jiffies)"
vantelo1=$(process_jiffies "$vantelo_pid")
nginx1=$(process_jiffies "$nginx_pid")
cp "$work/nginx/origin.log" "$work/origin.run"
wait "$probe_pid"
load_after=$(cut -d' ' -f1 /proc/loadavg)

hz=$(getconf CLK_TCK)
cores=$(nproc)
rps=$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$work/wrk.out")
read -r answers unmatched publishes age_median age_p99 age_max <"$work/probe.out"
slide_bytes=$(stat -c %s "$work/app/slide.jpg")

echo "nginx $( "$nginx_bin" -v 2>&1 | sed 's|.*/||'), wrk $connections connections for $duration, 2 threads; Vantelo in screen mode, Refresh=$refresh, slide.jpg $slide_bytes bytes; 127.0.0.1"
echo "viewers, requests/s:                $rps ($(awk '/requests in/ {print $1, "requests"}' "$work/wrk.out"); non-2xx: $(awk '/Non-2xx/ {print $NF}' "$work/wrk.out" | grep . || echo 0); $(awk '/Socket errors/ {sub(/^ *Socket errors: /, ""); print}' "$work/wrk.out" | grep . || echo 'no socket errors'))"
awk -v s="$seconds" '$4 != "-" {n++; if ($3 == "/slide.jpg") j++} END {printf "reaching Vantelo, requests/s:       %.1f (%d requests, %d of them for slide.jpg)\n", n / s, n, j}' "$work/origin.run"
echo "latency p50 / p90 / p99:            $(awk '$1 == "50%" || $1 == "90%" || $1 == "99%" {printf "%s%s", sep, $2; sep=" / "}' "$work/wrk.out")"
echo "age of the picture a viewer got:    median ${age_median}s, p99 ${age_p99}s, max ${age_max}s (goal <= $((refresh + 1))s; $answers probes, $unmatched unmatched)"
echo "publishing steps during the run:    $publishes"
echo "machine: $cores cores, busy $(( (busy1 - busy0) * 100 / (all1 - all0) ))% over the run; load average $load_before before, $load_after after"
echo "         CPU seconds: Vantelo $(awk -v j=$((vantelo1 - vantelo0)) -v hz="$hz" 'BEGIN {printf "%.1f", j / hz}'), nginx $(awk -v j=$((nginx1 - nginx0)) -v hz="$hz" 'BEGIN {printf "%.1f", j / hz}') (the rest: wrk, Xvfb, the probe and other users)"
