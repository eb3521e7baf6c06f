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
