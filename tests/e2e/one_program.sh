# One program per folder. A second start in the folder of a running program asks it to show
# its window (which then has the focus, and the second start's launch feedback ends), says
# so on standard error and ends with status 0, having changed no file there; the first keeps
# serving. The same holds while the first still waits for the address service, before its
# window exists.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
# A refresh of a minute: the first capture is published at start, and nothing changes in
# the folder while the test looks.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=60"
start_app
wait_for "viewer page" 20 answers "$PORT" / 200

# folder_state: every entry of the program folder with its size, time, inode and content.
folder_state() {
    (cd "$APP_DIR" && find . -printf '%p %s %T@ %i\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# second_start LOG: starts the program again in the folder, as a desktop would with startup
# notification; prints its status.
second_start() {
    local status=0
    (cd "$WORK" && exec env QT_QPA_PLATFORM=xcb DESKTOP_STARTUP_ID="second_start_TIME$1" \
        timeout 30 "$APP_DIR/vantelo") >"$2" 2>&1 || status=$?
    echo "$status"
}

before=$(folder_state)
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
xdotool windowfocus "$root"
[ "$(xdotool getwindowfocus)" != "$WINDOW" ] || fail "the window kept the focus"
# Startup notification messages go to the root window, which xev watches. The time of the
# user's click that a launcher puts in the startup identifier is an X server time after the
# focus went elsewhere, read here off a property change.
stdbuf -oL xev -root -event property >"$WORK/root_events" 2>&1 &
PIDS+=($!)
clock() { sed -n 's/.*(_VANTELO_TEST_CLOCK), time \([0-9]*\).*/\1/p' "$WORK/root_events" | tail -1; }
tick() { xprop -root -f _VANTELO_TEST_CLOCK 8s -set _VANTELO_TEST_CLOCK now && [ -n "$(clock)" ]; }
wait_for "the server's time" 10 tick

status=$(second_start "$(clock)" "$WORK/second.log")
[ "$status" = 0 ] || fail "second start ended with status $status: $(cat "$WORK/second.log")"
grep -q "Vantelo already runs in $APP_DIR; its window is brought to the front" "$WORK/second.log" \
    || fail "second start said: $(cat "$WORK/second.log")"
[ "$(folder_state)" = "$before" ] || fail "the second start changed the folder:
$(diff <(echo "$before") <(folder_state))"
kill -0 "$APP_PID" || fail "the first program ended"
answers "$PORT" / 200 || fail "the first program no longer serves its page"
answers "$PORT" /slide.jpg 200 || fail "the first program no longer serves its picture"
wait_for "the focus on the first window" 10 test "$(xdotool getwindowfocus)" = "$WINDOW"
wait_for "the second start's launch feedback ended" 10 grep -q _NET_STARTUP_INFO_BEGIN "$WORK/root_events"
stop_app
echo "one_program: second start passed"

# The first start still waits for a silent address service, with no window yet.
start_silent_service
# A stored size makes start-up write the page before it asks for the address.
write_settings "DNShost=127.0.0.1:$SILENT_PORT" "Port=$PORT" "Height=400"
(cd "$WORK" && exec env QT_QPA_PLATFORM=xcb "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
APP_PID=$!
PIDS+=($APP_PID)
wait_for "the address request" 20 test -e "$WORK/asked"
wait_for "viewer page" 10 test -s "$APP_DIR/default.htm"
before=$(folder_state)
status=$(second_start 5678 "$WORK/second.log")
[ "$status" = 0 ] || fail "second start during the wait ended with status $status: $(cat "$WORK/second.log")"
grep -q "Vantelo already runs in $APP_DIR" "$WORK/second.log" || fail "second start said: $(cat "$WORK/second.log")"
[ "$(folder_state)" = "$before" ] || fail "the second start during the wait changed the folder"
kill -0 "$APP_PID" || fail "the first program ended during its wait"
kill -TERM "$APP_PID"
wait "$APP_PID" || fail "the first program ended with status $?"
echo "one_program: passed"
