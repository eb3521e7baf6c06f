# Screen capture mode on a Wayland desktop: the real program on a headless sway with the
# screen-capture portal and PipeWire (tests/wayland/), its background the four-quadrant
# pattern. The captures and the served slide.jpg show the pattern, tick after tick on a still
# screen, and the program ends cleanly. An X11 program on that desktop's XWayland, told
# nothing of Wayland, captures through the portal too instead of publishing black, or says
# that it cannot where no session bus leads to the portal. Live, a changing screen is
# captured at most at the rate. Without the portal, entering the
# mode fails with an error box and nothing is served. Exits 77 (skipped) when this machine
# cannot run the desktop.
source "$(dirname "$0")/lib/common.bash"
source "$E2E_LIB/wayland_stack.bash"

WLSTACK_XWAYLAND=1 start_stack
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"

start_wayland_app
wait_for "first capture" 30 test -s "$APP_DIR/Slide1.jpg"
[ "$(jpeg_size "$APP_DIR/Slide1.jpg")" = 1280x800 ] || fail "capture is $(jpeg_size "$APP_DIR/Slide1.jpg")"
shows "$APP_DIR/Slide1.jpg"
wait_for "server" 10 answers "$PORT" /slide.jpg 200

# Three ticks in a row: Slide2.jpg, Slide1.jpg, Slide2.jpg, each republished as slide.jpg.
for file in Slide2.jpg Slide1.jpg Slide2.jpg; do
    next_tick $file
    shows "$APP_DIR/$file"
    curl -s -o "$WORK/served.jpg" "http://127.0.0.1:$PORT/slide.jpg" || fail "slide.jpg not served"
    shows "$WORK/served.jpg"
done
stop_app

# On XWayland, without WAYLAND_DISPLAY: the X server says what it is, and the portal captures.
rm -f "$APP_DIR"/Slide*.jpg "$APP_DIR/slide.jpg"
(cd "$WORK" && exec env -u WAYLAND_DISPLAY DISPLAY="$XWAYLAND_DISPLAY" QT_QPA_PLATFORM=xcb \
    "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
APP_PID=$!
PIDS+=($APP_PID)
wait_for "first capture on XWayland" 30 test -s "$APP_DIR/Slide1.jpg"
shows "$APP_DIR/Slide1.jpg" "$APP_DIR/slide.jpg"
stop_app

# XWayland without a session bus to the portal: an error box, and no black picture published.
rm -f "$APP_DIR"/Slide*.jpg "$APP_DIR/slide.jpg"
(cd "$WORK" && exec env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$XWAYLAND_DISPLAY" \
    QT_QPA_PLATFORM=xcb "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
APP_PID=$!
PIDS+=($APP_PID)
wait_for "error box on XWayland" 30 window_named Vantelo
[ ! -e "$APP_DIR/Slide1.jpg" ] || fail "a capture was written on XWayland without the portal"
stop_app

# Live capture: a changing screen is captured at most LiveRate times a second, through the
# desktop's stream asked for no more frames than that. (A still screen is not tried here: this
# test desktop repaints every refresh, so that a new stream gets its first frame, and the
# portal then sends a frame each time; on a desktop that repaints only what changes it sends
# none.)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=120" "LiveRate=2"
start_wayland_app
wait_for "the live events" 30 answers "$PORT" /live 200
curl -sN "http://127.0.0.1:$PORT/events" > "$WORK/events" &
PIDS+=($!)
published() { grep -c '^data: ' "$WORK/events" || true; }
sleep 1
before=$(published)
start=$(date +%s%3N)
for i in $(seq 1 15); do
    $WLSTACK_AS swaymsg "output * bg #$(printf '%02x' $((i * 16)))4080 solid_color" >/dev/null
    sleep 0.2
done
sleep 1
elapsed_ms=$(( $(date +%s%3N) - start ))
changed=$(( $(published) - before ))
[ "$changed" -ge 2 ] || fail "a changing Wayland screen was captured $changed times"
[ "$changed" -le $(( 2 * elapsed_ms / 1000 + 1 )) ] || fail "$changed captures in $elapsed_ms ms at LiveRate=2"
echo "wayland_screen_mode: $changed live captures in $elapsed_ms ms"
stop_app

# Without the portal: the error box, no capture, nothing served.
awk '$1 == "xdp" { print $2 }' "$STACK/state/pids" | xargs -r kill -TERM
wait_for "portal gone" 10 sh -c "! gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.portal.Desktop | grep -q true"
rm -f "$APP_DIR"/Slide*.jpg "$APP_DIR/slide.jpg"
start_wayland_app
wait_for "error box" 30 window_named Vantelo
[ ! -e "$APP_DIR/Slide1.jpg" ] || fail "a capture was written without the portal"
[ "$(http_status "$PORT" /slide.jpg)" = 000 ] || fail "serving started without a capture"
# Closing the box lets start-up finish; the main window comes, still serving nothing.
$WLSTACK_AS swaymsg '[title="^Vantelo$"] kill' >/dev/null
wait_for "main window" 30 window_named "Vantelo at [^\"]*"
[ "$(http_status "$PORT" /)" = 000 ] || fail "serving started without a capture"
stop_app
echo "wayland_screen_mode: passed"
