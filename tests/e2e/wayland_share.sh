# What to share on a Wayland desktop with two outputs (headless sway, tests/wayland/): the
# portal's picker (here a test chooser that names an output) decides, and the program captures
# that output alone, in its own pixels. A stop signal while the picker waits ends the program
# at once and cleanly. PipeWire killed and started again: capture goes on by itself, without
# an error box. Exits 77 (skipped) when this machine cannot run the desktop.
source "$(dirname "$0")/lib/common.bash"
source "$E2E_LIB/wayland_stack.bash"

# The picker: waits (30 s at most) for the test to name an output, notes that it was asked
# (in the log folder, which the stack's user may write).
CHOSEN=$STACK/chosen
ASKED=$STACK/state/log/asked
cat >"$STACK/chooser.sh" <<CHOOSER
#!/bin/sh
touch "$ASKED"
for _ in \$(seq 300); do [ -s "$CHOSEN" ] && exec cat "$CHOSEN"; sleep 0.1; done
CHOOSER
chmod 755 "$STACK/chooser.sh"
WLSTACK_CHOOSER=$STACK/chooser.sh start_stack

# What the portal offers to share here (xdg-desktop-portal-wlr 0.7: monitors only, so the
# picker offers no window).
types=$(gdbus call --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop \
    -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.ScreenCast AvailableSourceTypes)
echo "the portal offers source types $types (1 monitor, 2 window)"

# A second output right of the first, with the second pattern.
$WLSTACK_AS swaymsg create_output >/dev/null
wait_for "second output" 10 sh -c "$WLSTACK_AS swaymsg -t get_outputs | grep -q HEADLESS-2"
/usr/bin/python3 "$PATTERNS" make "$STACK/second.png" 800 600 second
chmod 644 "$STACK/second.png"
$WLSTACK_AS swaymsg output HEADLESS-2 mode 800x600@5Hz position 1280 0 bg "$STACK/second.png" stretch >/dev/null

start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"

# A stop signal while the picker waits: status 0 within a second. (LeakSanitizer's look at the
# memory when a program ends takes a second of its own: this run times the program alone.)
(cd "$WORK" && exec env QT_QPA_PLATFORM=wayland ASAN_OPTIONS=abort_on_error=0:detect_leaks=0 \
    "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
APP_PID=$!
PIDS+=($APP_PID)
wait_for "the picker" 30 test -e "$ASKED"
kill -TERM "$APP_PID"
signalled=$(date +%s%N)
while kill -0 "$APP_PID" 2>/dev/null && [ $(($(date +%s%N) - signalled)) -lt 1000000000 ]; do sleep 0.02; done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end within a second of SIGTERM while the picker waited"
wait "$APP_PID" || fail "the program ended with status $? while the picker waited"
[ ! -e "$APP_DIR/Slide1.jpg" ] || fail "a capture was written"
rm -f "$ASKED"

# The output the picker names, alone and in its own pixels although scaled by 2.
$WLSTACK_AS swaymsg output HEADLESS-2 scale 2 >/dev/null
echo HEADLESS-2 >"$CHOSEN"
start_wayland_app
wait_for "first capture" 30 test -s "$APP_DIR/Slide1.jpg"
[ "$(jpeg_size "$APP_DIR/Slide1.jpg")" = 800x600 ] || fail "capture is $(jpeg_size "$APP_DIR/Slide1.jpg")"
shows --second "$APP_DIR/Slide1.jpg" "$APP_DIR/slide.jpg"

# PipeWire gone and back: capture goes on by itself with the same output (it follows what the
# output shows next), and no box is shown.
bash "$HARNESS/restart-pipewire.sh" "$STACK/state" >"$STACK/restart.log" 2>&1 ||
    fail "PipeWire did not start again: $(tail -5 "$STACK/restart.log")"
restarted=$(date +%s)
/usr/bin/python3 "$PATTERNS" make "$STACK/first.png" 800 600
chmod 644 "$STACK/first.png"
$WLSTACK_AS swaymsg output HEADLESS-2 bg "$STACK/first.png" stretch >/dev/null
wait_for "a capture of the output as it is now" 30 /usr/bin/python3 "$PATTERNS" check "$APP_DIR/slide.jpg"
echo "capture went on $(($(date +%s) - restarted)) s after PipeWire started again"
[ "$(jpeg_size "$APP_DIR/Slide1.jpg")" = 800x600 ] || fail "capture is $(jpeg_size "$APP_DIR/Slide1.jpg")"
[ "$(windows_named Vantelo)" = 0 ] || fail "an error box was shown"
stop_app
echo "wayland_share: passed"
