# Screen capture mode on a Wayland desktop: the real program on a headless sway with the
# screen-capture portal and PipeWire (tests/wayland/), its background the four-quadrant
# pattern. The captures and the served slide.jpg show the pattern, tick after tick on a still
# screen, and the program ends cleanly. Without the portal, entering the mode fails with an
# error box and nothing is served. Exits 77 (skipped) when this machine cannot run the desktop.
source "$(dirname "$0")/lib/common.bash"

HARNESS=$(cd "$(dirname "$0")/../wayland" && pwd)
STACK=$(mktemp -d)
chmod 755 "$STACK"
stop_stack() {
    bash "$HARNESS/stop-stack.sh" "$STACK/state" >/dev/null 2>&1
    rm -rf "$STACK"
}
trap 'status=$?; stop_stack; (exit $status); cleanup' EXIT

set +e
WLSTACK_OWNER=$$ bash "$HARNESS/start-stack.sh" "$STACK/state" >"$STACK/start.log" 2>&1
started=$?
set -e
if [ $started = 77 ]; then
    echo "SKIPPED: $(tail -1 "$STACK/start.log")"
    exit 77
fi
[ $started = 0 ] || fail "the headless desktop did not start: $(tail -20 "$STACK/start.log")"
source "$STACK/state/env.sh"

start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"

# libwayland has no frame pointers: only a full unwind shows LeakSanitizer whose leak it is.
start_wayland_app() {
    (cd "$WORK" && exec env QT_QPA_PLATFORM=wayland ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0" \
        "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
    APP_PID=$!
    PIDS+=($APP_PID)
}

# shows_pattern FILE: the four quadrants in their colours and places, at the output's size.
shows_pattern() {
    /usr/bin/python3 "$HARNESS/pattern.py" check "$1" >"$WORK/pattern.log" 2>&1 ||
        fail "$(basename "$1") does not show the desktop: $(cat "$WORK/pattern.log")"
}

# changed FILE STAMP: the file was replaced since STAMP (its inode and time of change).
stamp() { stat -c '%i %Z %z' "$1" 2>/dev/null || echo none; }
changed() { [ -s "$1" ] && [ "$(stamp "$1")" != "$2" ]; }

start_wayland_app
wait_for "first capture" 30 test -s "$APP_DIR/Slide1.jpg"
[ "$(jpeg_size "$APP_DIR/Slide1.jpg")" = 1280x800 ] || fail "capture is $(jpeg_size "$APP_DIR/Slide1.jpg")"
shows_pattern "$APP_DIR/Slide1.jpg"
wait_for "server" 10 answers "$PORT" /slide.jpg 200

# Three ticks in a row: Slide2.jpg, Slide1.jpg, Slide2.jpg, each republished as slide.jpg.
for file in Slide2.jpg Slide1.jpg Slide2.jpg; do
    before=$(stamp "$APP_DIR/$file")
    wait_for "tick writing $file" 10 changed "$APP_DIR/$file" "$before"
    shows_pattern "$APP_DIR/$file"
    curl -s -o "$WORK/served.jpg" "http://127.0.0.1:$PORT/slide.jpg" || fail "slide.jpg not served"
    shows_pattern "$WORK/served.jpg"
done
stop_app

# Without the portal: the error box, no capture, nothing served.
awk '$1 == "xdp" { print $2 }' "$STACK/state/pids" | xargs -r kill -TERM
wait_for "portal gone" 10 sh -c "! gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.portal.Desktop | grep -q true"
rm -f "$APP_DIR"/Slide*.jpg "$APP_DIR/slide.jpg"
start_wayland_app
window_named() { $WLSTACK_AS swaymsg -t get_tree | grep -q "\"name\": \"$1\""; }
wait_for "error box" 30 window_named Vantelo
[ ! -e "$APP_DIR/Slide1.jpg" ] || fail "a capture was written without the portal"
[ "$(http_status "$PORT" /slide.jpg)" = 000 ] || fail "serving started without a capture"
# Closing the box lets start-up finish; the main window comes, still serving nothing.
$WLSTACK_AS swaymsg '[title="^Vantelo$"] kill' >/dev/null
wait_for "main window" 30 window_named "Vantelo at [^\"]*"
[ "$(http_status "$PORT" /)" = 000 ] || fail "serving started without a capture"
stop_app
echo "wayland_screen_mode: passed"
