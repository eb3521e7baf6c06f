#!/usr/bin/env bash
# Screen mode capturing as the screen changes, end to end: the optimised program under Xvfb
# at 1920 x 1080, its view 1280 x 720, under a window over the whole screen that shows
# photo-like pictures (bench/screen_painter: the X server holds the pictures, so painting
# costs the painter next to nothing).
#   1. The program's CPU (user + sys from /proc/PID/stat over SPAN seconds after a settle)
#      and the pictures it published a second (generations on /events): the timer capture of
#      today (LiveRate=0, Refresh=3) on a still screen; LiveRate=5 on a still screen; LiveRate=5
#      with the screen changing 10 times a second. The live rows have Refresh=60, so that
#      what they capture is the changes, not the refresh.
#   2. ffmpeg grabbing the same changing screen 5 times a second and writing each frame as a
#      full-size JPEG, over the same span; and the painter alone.
#   3. Screen change to the new picture painted by headless Chromium on the live page, as the
#      page notes it (the painter's clock and the page's are the same machine's): CHANGES
#      single changes of a still screen with LiveRate=5, SPAN seconds of 10 changes a second
#      with LiveRate=5, CHANGES single changes with the timer capture of today.
# The X server's CPU is printed beside each figure: a grab is partly its work.
#   bench/live_capture_bench.sh [SPAN [CHANGES]]      (defaults: 20 s, 30 changes)
set -euo pipefail
SPAN=${1:-20}
CHANGES=${2:-30}
SETTLE=5
cd "$(dirname "$0")/.."
scripts/setup.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target vantelo screen_painter >/dev/null
PAINTER=$PWD/build/bench/bench/screen_painter
source tests/e2e/lib/common.bash build/bench/vantelo

start_display 1920x1080x24
XVFB_PID=${PIDS[-1]}
start_echo
PORT=$(free_port)
HZ=$(getconf CLK_TCK)

# Six pictures of one smooth, photo-like scene, shifted and numbered: every change touches
# every pixel, and none compresses to nothing. The top left corner has a colour of its own in
# each, by which the live page's picture is told.
COLOURS=("255 0 0" "0 200 0" "0 0 255" "255 255 0" "255 0 255" "0 255 255")
convert -seed 7 -size 480x270 plasma:fractal -resize '1920x1080!' "$WORK/scene.png"
FRAMES=()
for n in "${!COLOURS[@]}"; do
    convert "$WORK/scene.png" -roll "+$((n * 97))+$((n * 31))" -fill "rgb(${COLOURS[n]// /,})" -draw "rectangle 0,0 239,239" \
        -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -fill white -pointsize 48 \
        -annotate +300+120 "Quarterly figures, page $n" -pointsize 300 -annotate +760+700 "$n" \
        -depth 8 "$WORK/frame$n.ppm"
    FRAMES+=("$WORK/frame$n.ppm")
done

# The colour of the top left corner of the picture the live page shows, and the frame that
# painted it: "R G B EVENT PAINTED", or null before that frame.
SHOWN_CORNER="(function () { var l = window.vanteloLive, i = document.querySelector('#stage img'), \
s = l.steps.find(function (s) { return s.gen === l.generation; }); if (!i || !s) return null; \
var c = document.createElement('canvas'); c.width = c.height = 1; var x = c.getContext('2d'); \
x.drawImage(i, i.naturalWidth * 60 / 1920, i.naturalHeight * 60 / 1080, 1, 1, 0, 0, 1, 1); \
var d = x.getImageData(0, 0, 1, 1).data; return [d[0], d[1], d[2], s.event, s.painted].join(' '); })()"

near() { local d=$(($1 - $2)); [ "${d#-}" -le 80 ]; }

# painted "R G B": whether the live page shows a picture with that corner; STEP is then
# "EVENT PAINTED" of the frame that painted it.
painted() {
    local answer r g b event shown want_r want_g want_b
    answer=$(browser eval "$SHOWN_CORNER")
    [ "$answer" != null ] || return 1
    read -r r g b event shown <<<"${answer//\"/}"
    read -r want_r want_g want_b <<<"$1"
    near "$r" "$want_r" && near "$g" "$want_g" && near "$b" "$want_b" || return 1
    STEP="$event $shown"
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
generation_now() { awk '/^data: / {g = $2} END {print g + 0}' "$WORK/events"; }

# paint RATE: a window over the screen showing the next picture RATE times a second
# (0: still); PAINTER_PID is it.
paint() {
    "$PAINTER" --rate "$1" "${FRAMES[@]}" >"$WORK/painter.out" 2>"$WORK/painter.err" &
    PAINTER_PID=$!
    PIDS+=("$PAINTER_PID")
}
stop_painting() {
    kill -TERM "$PAINTER_PID"
    wait "$PAINTER_PID" || true
}

# measure NAME PID CAPTURES: after the settle, the CPU of PID and of the X server over the
# span, as a share of one core; CAPTURES (yes/no) also counts the generations published.
measure() {
    local name=$1 pid=$2 captures=$3 start end cpu0 cpu1 x0 x1 g0=0 g1=0
    sleep "$SETTLE"
    if [ "$captures" = yes ]; then g0=$(generation_now); fi
    start=$(date +%s%N) cpu0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$XVFB_PID")
    sleep "$SPAN"
    end=$(date +%s%N) cpu1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$XVFB_PID")
    if [ "$captures" = yes ]; then g1=$(generation_now); fi
    python3 - "$name" "$start" "$end" "$cpu0" "$cpu1" "$x0" "$x1" "$g0" "$g1" "$HZ" "$captures" <<'PY'
import sys
name, start, end, c0, c1, x0, x1, g0, g1, hz = sys.argv[1], *map(float, sys.argv[2:11])
wall = (end - start) / 1e9
cpu = (c1 - c0) / hz / wall
pictures = (g1 - g0) / wall
per = f"{cpu * 1000 / pictures:6.1f} ms" if pictures > 0 else "     -   "
shown = f"{pictures:5.2f}" if sys.argv[11] == "yes" else "    -"
print(f"{name:44s} {cpu * 100:6.2f} % {shown} /s {per}  Xvfb {(x1 - x0) / hz / wall * 100:5.1f} %")
PY
}

# screen_mode LIVE_RATE REFRESH: the program capturing the screen with those settings.
screen_mode() {
    write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=$2" "LiveRate=$1" \
        "Width=1296" "Height=795" "Top=0" "Left=0"
    start_app
    wait_for "the live page" 20 answers "$PORT" /live 200
}

# program NAME LIVE_RATE REFRESH PAINT_RATE: the program in screen mode under a painter
# changing the screen PAINT_RATE times a second, and its CPU.
program() {
    screen_mode "$2" "$3"
    # Started after the program, so that its window is above the program's.
    paint "$4"
    curl -sN "http://127.0.0.1:$PORT/events" >"$WORK/events" &
    local events=$!
    PIDS+=("$events")
    measure "$1" "$APP_PID" yes
    kill "$events"
    stop_painting
    CAPTURE_SIZE=$(stat -c %s "$APP_DIR/Slide1.jpg")
    SLIDE_SIZE=$(stat -c %s "$APP_DIR/slide.jpg")
    stop_app
}

echo "== CPU of one core (user + sys over ${SPAN} s after ${SETTLE} s), pictures published a second, CPU per picture"
program "LiveRate=0 Refresh=3, still screen" 0 3 0
program "LiveRate=5 Refresh=60, still screen" 5 60 0
program "LiveRate=5 Refresh=60, 10 changes a second" 5 60 10
echo "   painter: $(cat "$WORK/painter.err"); capture $CAPTURE_SIZE bytes (quality 30), slide.jpg $SLIDE_SIZE bytes"

paint 10
measure "nothing grabbing: the painter, 10 changes/s" "$PAINTER_PID" no
ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 0 -framerate 5 -video_size 1920x1080 -i "$DISPLAY" \
    -c:v mjpeg -pix_fmt yuvj420p -q:v 8 -f image2 -update 1 -y "$WORK/peer.jpg" &
FFMPEG_PID=$!
PIDS+=("$FFMPEG_PID")
measure "ffmpeg x11grab 5/s, mjpeg 4:2:0 q 8, 10 changes/s" "$FFMPEG_PID" no
kill -INT "$FFMPEG_PID"
wait "$FFMPEG_PID" || true
stop_painting
echo "   ffmpeg's JPEG: $(stat -c %s "$WORK/peer.jpg") bytes, $(jpeg_size "$WORK/peer.jpg")"
echo "   load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# watch LIVE_RATE REFRESH: the program in screen mode with those settings, and the live page
# in headless Chromium.
watch() {
    screen_mode "$1" "$2"
    start_browser
    browser open "http://127.0.0.1:$PORT/live" >/dev/null
    wait_for "the first picture" 20 has_painted
}
has_painted() { [ "$(browser eval 'window.vanteloLive.steps.length')" -gt 0 ]; }
stop_watching() {
    stop_browser
    stop_app
}

# summarise NAME: percentiles of $WORK/changes, a line "CHANGED EVENT PAINTED" a change.
summarise() {
    python3 - "$1" "$WORK/changes" <<'PY'
import sys
rows = [tuple(float(v) for v in line.split()) for line in open(sys.argv[2])]
whole = sorted(p - c for c, e, p in rows)
page = sorted(p - e for c, e, p in rows)
def pct(v, p): return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]
print(f"{sys.argv[1]:40s} {len(rows):3d} changes  p50 {pct(whole, 50):6.1f}  p90 {pct(whole, 90):6.1f}  "
      f"max {whole[-1]:6.1f}  mean {sum(whole) / len(whole):6.1f} ms;  event -> painted p50 {pct(page, 50):5.1f} ms")
PY
}

# single_changes NAME LIVE_RATE REFRESH SPREAD: CHANGES changes of a still screen, each 0.3 to
# 0.3 + SPREAD seconds after the last was painted (so that the timer's phase and the pace's
# gap are met at random), and the frame on the live page that painted the first picture
# showing it (told by its corner: a picture grabbed just before a change may be published
# just after it).
single_changes() {
    watch "$2" "$3"
    rm -f "$WORK/paint.in" "$WORK/paint.out"
    mkfifo "$WORK/paint.in" "$WORK/paint.out"
    "$PAINTER" --on-line "${FRAMES[@]}" <"$WORK/paint.in" >"$WORK/paint.out" &
    PAINTER_PID=$!
    PIDS+=("$PAINTER_PID")
    local to_painter from_painter ready change pause index changed
    exec {to_painter}>"$WORK/paint.in" {from_painter}<"$WORK/paint.out"
    read -r -t 30 ready <&"$from_painter" && [ "$ready" = ready ] || fail "the painter did not start"
    wait_for "the painter's first picture on the page" $(($3 + 20)) painted "${COLOURS[0]}"
    : >"$WORK/changes"
    for change in $(seq 1 "$CHANGES"); do
        pause=$((300 + RANDOM % ($4 * 1000)))
        sleep "$((pause / 1000)).$(printf %03d $((pause % 1000)))"
        echo >&"$to_painter"
        read -r -t 10 index changed <&"$from_painter" || fail "the painter did not answer"
        wait_for "change $change on the page" $(($3 + 10)) painted "${COLOURS[index]}"
        echo "$changed $STEP" >>"$WORK/changes"
    done
    exec {to_painter}>&- {from_painter}<&-
    wait "$PAINTER_PID" || true
    stop_watching
    summarise "$1"
}

# Notes on each step of the live page the colour of its picture's corner, as it is painted.
NOTE_CORNERS="(function () { var l = window.vanteloLive; l.steps.push = function (s) { \
var i = document.querySelector('#stage img'), c = document.createElement('canvas'); c.width = c.height = 1; \
var x = c.getContext('2d'); x.drawImage(i, i.naturalWidth * 60 / 1920, i.naturalHeight * 60 / 1080, 1, 1, 0, 0, 1, 1); \
s.corner = Array.from(x.getImageData(0, 0, 1, 1).data.slice(0, 3)); return Array.prototype.push.call(this, s); }; \
return true; })()"

# busy_changes NAME: LiveRate=5 and Refresh=60 with the screen changing 10 times a second
# for SPAN seconds; for every picture the page painted, the time from the change it shows (the
# last change to its corner's colour before it was painted).
busy_changes() {
    watch 5 60
    browser eval "$NOTE_CORNERS" >/dev/null
    paint 10
    sleep "$SPAN"
    stop_painting
    browser eval 'JSON.stringify(window.vanteloLive.steps.filter(s => s.corner))' >"$WORK/steps.json"
    stop_watching
    python3 - "$WORK/painter.out" "$WORK/steps.json" "${COLOURS[@]}" >"$WORK/changes" <<'PY'
import json, sys
changes = [tuple(float(v) for v in line.split()) for line in open(sys.argv[1])]
steps = json.loads(json.load(open(sys.argv[2])))
colours = [tuple(int(v) for v in c.split()) for c in sys.argv[3:]]
for step in steps:
    near = [k for k, c in enumerate(colours) if sum(abs(a - b) for a, b in zip(c, step["corner"])) < 120]
    shown = [t for k, t in changes if near and k == near[0] and t < step["painted"]]
    if shown:
        print(max(shown), step["event"], step["painted"])
PY
    summarise "$1"
}

echo "== screen change -> painted on the live page"
single_changes "LiveRate=5 Refresh=60, single changes" 5 60 1
busy_changes "LiveRate=5 Refresh=60, 10 changes/s"
single_changes "LiveRate=0 Refresh=3, single changes" 0 3 3
echo "   load average: $(cut -d' ' -f1-3 /proc/loadavg)"
