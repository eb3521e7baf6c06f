# The program as an ordinary user runs it (not root): with no port stored it serves on 8080
# and names the port in its caption; a stored port 80 is refused by the system with an
# error box, and the program still ends cleanly.
source "$(dirname "$0")/lib/common.bash"

if python3 -c 'import socket; socket.create_connection(("127.0.0.1", 8080), 1)' 2>/dev/null; then
    echo "first_run: skipped, something else listens on 8080"
    exit 0
fi
start_display
start_echo
# The user's own folder: the program writes its settings and pages there.
chmod 755 "$WORK"
as_user=()
if [ "$(id -u)" = 0 ]; then
    chown -R nobody:nogroup "$APP_DIR"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

start_user_app() {
    (cd "$WORK" && exec "${as_user[@]}" env QT_QPA_PLATFORM=xcb "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
    APP_PID=$!
    PIDS+=($APP_PID)
}

write_settings "DNShost=127.0.0.1:$ECHO_PORT" "SendScreen=1"
[ "$(id -u)" = 0 ] && chown nobody:nogroup "$APP_DIR/vantelo.ini"
start_user_app
wait_for "main window" 30 xdotool search --onlyvisible --name '^Vantelo at '
WINDOW=$(xdotool search --onlyvisible --name '^Vantelo at ' | head -1)
case "$(xdotool getwindowname "$WINDOW")" in
    "Vantelo at "*":8080 |  198.51.100.4") ;;
    *) fail "caption '$(xdotool getwindowname "$WINDOW")' does not name port 8080" ;;
esac
wait_for "server on 8080" 10 answers 8080 /slide.jpg 200
stop_app

write_settings "DNShost=127.0.0.1:$ECHO_PORT" "SendScreen=1" "Port=80"
[ "$(id -u)" = 0 ] && chown nobody:nogroup "$APP_DIR/vantelo.ini"
start_user_app
# The start-up's error box comes before the main window.
wait_for "error box" 30 xdotool search --onlyvisible --name '^Vantelo$'
kill -TERM "$APP_PID"
wait "$APP_PID" || fail "program ended with status $? after the refused port"
[ ! -e "$APP_DIR/default.htm" ] || fail "default.htm left behind"
echo "first_run: passed"
