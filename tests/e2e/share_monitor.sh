# Choosing what to share on an X display with two monitors (Xorg with the dummy driver): each
# monitor's own pattern appears alone in the capture files and in the published picture (the
# primary one in its own pixels on a screen scaled by 2), the whole desktop shows both, the
# pick made on the options dialog's capture page is stored by the monitor's name and shared
# again after a restart, and a monitor that is gone at the start gives the whole screen with
# one message.
source "$(dirname "$0")/lib/common.bash"
source "$E2E_LIB/two_monitors.bash"

LEFT=640x480 RIGHT=800x600
start_two_monitors $LEFT $RIGHT
paint_monitors $LEFT $RIGHT
start_echo
PORT=$(free_port)

shows() {  # shows [--second] FILE...: the pattern alone
    /usr/bin/python3 "$PATTERNS" check "$@" >"$WORK/pattern.log" 2>&1 ||
        fail "$*: $(grep MISMATCH "$WORK/pattern.log" | head -2)"
}
shows_desktop() {
    /usr/bin/python3 "$PATTERNS" check-desktop "$1" ${LEFT%x*} ${LEFT#*x} ${RIGHT%x*} ${RIGHT#*x} >"$WORK/pattern.log" 2>&1 ||
        fail "$1 does not show the desktop: $(grep MISMATCH "$WORK/pattern.log" | head -2)"
}
size_is() { [ "$(jpeg_size "$APP_DIR/$1")" = "$2" ] || fail "$1 is $(jpeg_size "$APP_DIR/$1"), not $2"; }
# Refresh=1 unless told: the window itself lies on DUMMY0, so that only the first capture, made
# before it shows, and the picture published from it show DUMMY0 alone.
settings() { write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=${REFRESH:-1}" "$@"; }
start_sharing() {
    rm -f "$APP_DIR"/Slide?.jpg "$APP_DIR/slide.jpg"
    start_app
    wait_for "first capture" 20 test -s "$APP_DIR/slide.jpg"
}

# The whole desktop: both monitors side by side.
REFRESH=5 settings "Share=desktop"
start_sharing
size_is Slide1.jpg 1440x600
shows_desktop "$APP_DIR/Slide1.jpg"
shows_desktop "$APP_DIR/slide.jpg"
stop_app

# The primary monitor (today's share) on a screen scaled by 2: the monitor's own pixels.
REFRESH=5 settings
QT_SCALE_FACTOR=2 start_sharing
size_is Slide1.jpg 640x480
size_is slide.jpg 1020x578
shows "$APP_DIR/Slide1.jpg" "$APP_DIR/slide.jpg"
stop_app
grep -q '^Share' "$APP_DIR/vantelo.ini" && fail "a default run wrote Share"

# Picked on the capture page (the list takes the keyboard when the page opens): shared at
# once, stored by name, shared again after a restart.
settings
start_sharing
open_options_dialog
xdotool mousemove --window "$DIALOG" 215 152 click 1
sleep 0.3
xdotool key alt+c
sleep 0.5
xdotool type --delay 30 "Monitor DUMMY1"
sleep 0.3
xdotool key Escape
wait_for "the pick stored" 10 grep -q '^Share=monitor:DUMMY1' "$APP_DIR/vantelo.ini"
next_tick Slide2.jpg
size_is Slide2.jpg 800x600
shows --second "$APP_DIR/Slide2.jpg"
stop_app
grep -q '^Share=monitor:DUMMY1' "$APP_DIR/vantelo.ini" || fail "the pick did not outlive the run"
# Started again: DUMMY1 alone, in the capture files and in what viewers get.
start_sharing
size_is Slide1.jpg 800x600
shows --second "$APP_DIR/Slide1.jpg" "$APP_DIR/slide.jpg"
next_tick Slide2.jpg
shows --second "$APP_DIR/Slide2.jpg"
curl -s -o "$WORK/served.jpg" "http://127.0.0.1:$PORT/slide.jpg" || fail "slide.jpg not served"
shows --second "$WORK/served.jpg"
stop_app

# DUMMY1 unplugged: the whole screen, which is now DUMMY0 alone, and one message.
xrandr --output DUMMY1 --off
wait_for "one monitor left" 10 sh -c '[ "$(xrandr --listmonitors | head -1)" = "Monitors: 1" ]'
start_sharing
size_is Slide1.jpg 640x480
shows "$APP_DIR/Slide1.jpg"
wait_for "the message" 10 xdotool search --onlyvisible --name '^Vantelo$'
next_tick Slide2.jpg
next_tick Slide1.jpg
[ "$(xdotool search --onlyvisible --name '^Vantelo$' | wc -l)" = 1 ] || fail "the message was shown more than once"
grep -q '^Share=monitor:DUMMY1' "$APP_DIR/vantelo.ini" || fail "the stored pick was given up"
stop_app
echo "share_monitor: passed"
