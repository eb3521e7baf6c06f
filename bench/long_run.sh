#!/usr/bin/env bash
# The long run: the optimised program in screen capture mode at Refresh=1 under Xvfb, with a
# headless Chromium on its page (which reloads itself every second), for MINUTES minutes
# (default 30). Everything stays on 127.0.0.1 and in a temporary folder.
#
#   bench/long_run.sh [MINUTES]
#
# Every 10 s it records the program's resident memory, its open descriptors, the browser's
# requests and whether an error box is showing; it prints one row a minute and ends with a
# verdict: memory within 10 % of its value after the first minute, descriptors flat (those
# of the browser's connections, which come and go, aside), no error box, and the browser
# reloading about once a second throughout.
set -euo pipefail
MINUTES=${1:-30}
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/release -j2 --target vantelo >/dev/null
source tests/e2e/lib/common.bash build/release/vantelo

start_display 1280x720x24
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
start_app
wait_for "server" 20 answers "$PORT" / 200
start_browser
browser open "http://127.0.0.1:$PORT/" >/dev/null

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status"; }
descriptors() { find "/proc/$APP_PID/fd" -mindepth 1 | wc -l; }
error_box() { xdotool search --onlyvisible --name '^Vantelo$' >/dev/null 2>&1 && echo yes || echo no; }

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

printf '%6s %8s %12s %12s %9s %10s\n' minute "RSS MiB" descriptors "connections" requests "error box"
samples=$((MINUTES * 6))
rss_at_one=0 rss_low=0 rss_high=0 fd_low=0 fd_high=0 boxes=0 reload_gaps=0 last_requests=0
for i in $(seq 1 "$samples"); do
    sleep 10
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
    rss=$(rss_kib) fds=$(descriptors) box=$(error_box)
    requests=$(browser requests /)
    viewers=$(ss -Htn state established "( dport = :$PORT )" | wc -l)
    own=$((fds - viewers))
    [ "$box" = no ] || boxes=$((boxes + 1))
    # At one reload a second, ten seconds bring about ten requests for the page.
    [ $((requests - last_requests)) -ge 7 ] || reload_gaps=$((reload_gaps + 1))
    last_requests=$requests
    if [ "$i" -eq 6 ]; then
        rss_at_one=$rss rss_low=$rss rss_high=$rss fd_low=$own fd_high=$own
    elif [ "$i" -gt 6 ]; then
        [ "$rss" -lt "$rss_low" ] && rss_low=$rss
        [ "$rss" -gt "$rss_high" ] && rss_high=$rss
        [ "$own" -lt "$fd_low" ] && fd_low=$own
        [ "$own" -gt "$fd_high" ] && fd_high=$own
    fi
    if [ $((i % 6)) -eq 0 ]; then
        printf '%6d %8s %12d %12d %9d %10s\n' $((i / 6)) "$(mib "$rss")" "$fds" "$viewers" "$requests" "$box"
    fi
done
stop_browser
stop_app

echo
echo "RSS after the first minute $(mib "$rss_at_one") MiB, later between $(mib "$rss_low") and $(mib "$rss_high") MiB"
echo "descriptors besides the connections: between $fd_low and $fd_high"
echo "samples with an error box: $boxes; 10 s spans with fewer than 7 page requests: $reload_gaps"
verdict=0
[ $((rss_high * 10)) -le $((rss_at_one * 11)) ] && [ $((rss_low * 10)) -ge $((rss_at_one * 9)) ] \
    || { echo "memory not flat"; verdict=1; }
# The two counts are read a moment apart, while the browser may open or close one.
[ $((fd_high - fd_low)) -le 2 ] || { echo "descriptors not flat"; verdict=1; }
[ "$boxes" -eq 0 ] || { echo "an error box was shown"; verdict=1; }
[ "$reload_gaps" -eq 0 ] || { echo "the browser did not keep reloading"; verdict=1; }
[ "$verdict" -eq 0 ] && echo "long run: passed" || echo "long run: FAILED"
exit "$verdict"
