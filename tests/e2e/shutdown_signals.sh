# A stop signal that arrives while shut-down shows an error (the settings cannot be
# written) ends the program cleanly, and so does one while the options dialog is open.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT"
start_app
# A folder in the settings file's place cannot be written, root or not.
rm "$APP_DIR/vantelo.ini"
mkdir "$APP_DIR/vantelo.ini"
kill -TERM "$APP_PID"
wait_for "error box at shut-down" 20 xdotool search --onlyvisible --name '^Vantelo$'
kill -TERM "$APP_PID"
stop_app
[ -e "$APP_DIR/default.htm" ] || fail "clean-up ran although the settings write failed"

rmdir "$APP_DIR/vantelo.ini"
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT"
start_app
click 56 19
wait_for "options dialog" 20 xdotool search --onlyvisible --name '^About Vantelo$'
stop_app
grep -q '^Refresh=' "$APP_DIR/vantelo.ini" && fail "a signal applied the dialog's options"
echo "shutdown_signals: passed"

# A signal during start-up ends the program through its normal shut-down, before its window
# ever shows: while it waits for a silent address service, and while a start-up error box
# is open.
start_unshown_app() {
    (cd "$WORK" && exec env QT_QPA_PLATFORM=xcb "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
    APP_PID=$!
    PIDS+=($APP_PID)
}

ended_cleanly() {
    local deadline=$((SECONDS + 10))
    while kill -0 "$APP_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "$1: the program did not end on SIGTERM"
        sleep 0.2
    done
    wait "$APP_PID" || fail "$1: the program ended with status $?"
    [ ! -e "$APP_DIR/default.htm" ] || fail "$1: default.htm left behind"
    grep -q "^Dir=" "$APP_DIR/vantelo.ini" || fail "$1: settings not written"
    grep -q '^Top=' "$APP_DIR/vantelo.ini" && fail "$1: a window never shown stored a place"
    return 0
}

start_silent_service
# A stored size makes start-up write the page before it asks for the address.
write_settings "DNShost=127.0.0.1:$SILENT_PORT" "Port=$PORT" "Height=400"
start_unshown_app
wait_for "the address request" 20 test -e "$WORK/asked"
kill -TERM "$APP_PID"
ended_cleanly "address wait"

write_settings "Refresh=abc" "Port=$PORT" "Height=400"
start_unshown_app
wait_for "start-up error box" 20 xdotool search --onlyvisible --name '^Vantelo$'
kill -TERM "$APP_PID"
ended_cleanly "start-up error box"
echo "shutdown_signals: start-up passed"
