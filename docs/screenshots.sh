#!/usr/bin/env bash
# Makes the README's pictures under a virtual display: the main window in slide mode showing
# a slide (with two viewers connected), the viewer page in headless Chromium, the join window,
# and the options dialog's capture page on a desktop of two monitors with a window open (Xorg
# with the dummy driver).
#   docs/screenshots.sh [path/to/vantelo]   (default: an optimised build in build/release)
# Chromium gets a temporary profile, no background networking, and may resolve nothing
# but 127.0.0.1. Where an ordinary process may have a network of its own, the pictures are
# made in one that looks like a presenter's laptop (Wi-Fi, a VPN, a container bridge), so
# that the join window shows those addresses rather than the machine's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
if [ -z "${DOCS_NETWORK:-}" ]; then
    scripts/setup.sh docs
    if unshare -rn ip link add probe0 type veth peer name probe1 2>/dev/null; then
        exec env DOCS_NETWORK=laptop unshare -rn bash "$0" "$@"
    fi
fi
if [ "${DOCS_NETWORK:-}" = laptop ]; then
    ip link set lo up
    # Listed by the system in this order; the join window puts the Wi-Fi first.
    for link in docker0:172.17.0.1/16 tun0:10.8.0.2/24 wlan0:192.168.1.20/24; do
        ip link add "${link%%:*}" type veth peer name "${link%%:*}p"
        ip addr add "${link#*:}" dev "${link%%:*}"
        ip link set "${link%%:*}" up
        ip link set "${link%%:*}p" up
    done
fi
binary=${1:-}
if [ -z "$binary" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_TESTS=OFF >/dev/null
    cmake --build build/release -j2 --target vantelo >/dev/null
    binary=build/release/vantelo
fi
source tests/e2e/lib/common.bash "$binary"
source tests/e2e/lib/two_monitors.bash

start_display 1024x768x24
start_echo
# The port a presenter keeps, where the network is the pictures' own.
PORT=$(free_port)
[ "${DOCS_NETWORK:-}" = laptop ] && PORT=8080
TALK=$WORK/talk
mkdir -p "$TALK"
slide() {
    convert -size 1280x720 gradient:'#f4f1ea-#d8e2ec' \
        -fill '#1d3557' -draw 'rectangle 0,0 1280,120' \
        -font DejaVu-Sans-Bold -pointsize 54 -fill white -annotate +60+82 "$2" \
        -font DejaVu-Sans -pointsize 40 -fill '#1d3557' \
        -annotate +80+260 "$3" -annotate +80+340 "$4" -annotate +80+420 "$5" \
        -fill '#e63946' -draw 'circle 1120,560 1120,660' -quality 92 "$TALK/$1"
}
slide Slide1.jpg "Field trip results" "- 42 sites visited in three weeks" "- water quality up at 31 of them" "- next steps on slide 2"
slide Slide2.jpg "Next steps" "- share the data set" "- second round in spring" "- questions?"
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "Dir=$TALK/"
start_app

click 20 19
wait_for "file dialog" 20 xdotool search --onlyvisible --name '^Select 1st Slide$'
DIALOG=$(xdotool search --onlyvisible --name '^Select 1st Slide$' | head -1)
xdotool windowfocus --sync "$DIALOG"
sleep 0.5
xdotool type --delay 20 "$TALK/Slide1.jpg"
xdotool key Return
wait_for "viewer page" 20 answers "$PORT" / 200

profile=$WORK/chromium
browser=(chromium --headless --no-first-run --no-default-browser-check --user-data-dir="$profile"
         --disable-background-networking --disable-component-update --disable-sync --disable-gpu
         --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" --hide-scrollbars)
[ "$(id -u)" -eq 0 ] && browser+=(--no-sandbox)
"${browser[@]}" --window-size=640,360 --virtual-time-budget=2000 \
    --screenshot="$WORK/viewer.png" "http://127.0.0.1:$PORT/" >"$WORK/chromium.log" 2>&1 \
    || fail "chromium: $(tail -5 "$WORK/chromium.log")"

# Two idle viewers stay counted until the server's idle time-out.
exec 5<>"/dev/tcp/127.0.0.1/$PORT" 6<>"/dev/tcp/127.0.0.1/$PORT"
sleep 1
import -window "$WINDOW" "$WORK/window.png"
exec 5>&- 6>&-

# A viewer that has the page and the current picture, still connected: who is watching.
exec 7<>"/dev/tcp/127.0.0.1/$PORT"
printf 'GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /slide.jpg HTTP/1.1\r\nHost: x\r\n\r\n' >&7
xdotool windowfocus --sync "$WINDOW"
xdotool key ctrl+j
wait_for "join window" 20 xdotool search --onlyvisible --name '^How viewers join$'
JOIN=$(xdotool search --onlyvisible --name '^How viewers join$' | head -1)
sleep 2
import -window "$JOIN" "$WORK/join.png"
exec 7>&-
stop_app

# The capture page: two monitors, the talk's first slide open in a window on the second.
start_two_monitors 1280x720 1024x768
convert -size 2304x768 gradient:'#2b4162-#12100e' "$WORK/desk.png"
display -window root "$WORK/desk.png" || true
display -title "Field trip results" -resize 640x360 -geometry +1500+150 "$TALK/Slide1.jpg" &
PIDS+=($!)
wait_for "slide window" 10 xdotool search --onlyvisible --name '^Field trip results$'
start_app
open_options_dialog
xdotool mousemove --window "$DIALOG" 215 152 click 1
sleep 0.3
xdotool key alt+c
sleep 2
import -window "$DIALOG" "$WORK/capture.png"

for picture in window viewer join capture; do
    convert "$WORK/$picture.png" -strip -colors 255 "PNG8:$here/$picture.png"
done
ls -l "$here/window.png" "$here/viewer.png" "$here/join.png" "$here/capture.png"
