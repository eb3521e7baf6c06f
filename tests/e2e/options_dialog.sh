# The presenter opens the options dialog, types a new port and closes the dialog; the
# server then answers on that port and the settings file holds it.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
NEW_PORT=$(free_port)
while [ "$NEW_PORT" = "$PORT" ]; do NEW_PORT=$(free_port); done
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT"
start_app

open_options_dialog
sleep 0.5
xdotool key Tab
xdotool key ctrl+a
xdotool type --delay 20 "$NEW_PORT"
# The keyboard's close command of the dialog; every close applies what it holds.
xdotool key Escape

wait_for "server on the new port" 10 answers "$NEW_PORT" / 200
[ "$(http_status "$PORT" /)" = 000 ] || fail "old port still served"
grep -q "^Port=$NEW_PORT"$'\r$' "$APP_DIR/vantelo.ini" || fail "port not stored"
grep -q $'^SendScreen=0\r$' "$APP_DIR/vantelo.ini" || fail "mode not stored"
stop_app
echo "options_dialog: passed"
