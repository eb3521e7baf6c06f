#!/usr/bin/env bash
# A slide step on the live page, end to end: the optimised program under Xvfb steps through
# a series of 1920 x 1080 slides (Next, clicked with xdotool) while headless Chromium shows
# the live page; for each step the time from the click to the frame that paints the new
# picture, as the page itself notes it (its clock and the click's are the same machine's).
#   bench/live_step_bench.sh [STEPS]      (default 50)
# Prints every step and the percentiles; also the page's own part (event to painted).
set -euo pipefail
STEPS=${1:-50}
cd "$(dirname "$0")/.."
scripts/setup.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target vantelo >/dev/null
source tests/e2e/lib/common.bash build/bench/vantelo

start_display 1920x1080x24
start_echo
PORT=$(free_port)
TALKS=$WORK/talks
mkdir -p "$TALKS"
for n in $(seq 1 $((STEPS + 1))); do
    convert -size 1920x1080 gradient:"rgb($((n * 5 % 255)),40,120)"-"rgb(240,$((n * 9 % 255)),30)" \
        -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -fill white -pointsize 300 -annotate +700+650 "$n" \
        -quality 90 "$TALKS/Slide$n.jpg"
done
# A 1280 x 720 slide view: the window's outer size with its designed frame and button strip.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "Dir=$TALKS/" "Width=1296" "Height=795" "Top=0" "Left=0"
start_app
pick_series "$TALKS/Slide1.jpg"
wait_for "the live page" 20 answers "$PORT" /live 200
start_browser
browser open "http://127.0.0.1:$PORT/live" >/dev/null
generation() { browser eval 'window.vanteloLive.generation'; }
shows_other_than() { local g; g=$(generation); [ "$g" != null ] && [ "$g" != "$1" ]; }
wait_for "the first picture" 20 shows_other_than null

: > "$WORK/steps"
for step in $(seq 1 "$STEPS"); do
    shown=$(generation)
    clicked=$(date +%s%3N)
    click 143 19
    wait_for "step $step on the page" 10 shows_other_than "$shown"
    record=$(browser eval '(s => [s.event, s.painted].join(" "))(window.vanteloLive.steps[window.vanteloLive.steps.length - 1])')
    read -r event painted <<< "${record//\"/}"
    echo "$clicked $event $painted" >> "$WORK/steps"
    sleep 0.3
done
stop_browser
stop_app
python3 - "$WORK/steps" <<'PY'
import sys
rows = [tuple(float(v) for v in line.split()) for line in open(sys.argv[1])]
whole = sorted(p - c for c, e, p in rows)
page = sorted(p - e for c, e, p in rows)
def pct(v, p): return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]
for i, (c, e, p) in enumerate(rows, 1):
    print(f"step {i:3d}: click -> painted {p - c:7.1f} ms   event -> painted {p - e:6.1f} ms")
print()
print(f"{len(rows)} steps      p50      p90      max")
print(f"click -> painted  {pct(whole, 50):7.1f}  {pct(whole, 90):7.1f}  {whole[-1]:7.1f} ms")
print(f"event -> painted  {pct(page, 50):7.1f}  {pct(page, 90):7.1f}  {page[-1]:7.1f} ms")
PY
