# The real program starts from its own folder, shows both addresses and its port in its
# caption, and on SIGTERM stores its settings and deletes its published pages, only in its
# own folder.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
write_settings "; my own note" "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT"
start_app

title=$(xdotool getwindowname "$WINDOW")
case "$title" in
    "Vantelo at "*":$PORT |  198.51.100.4") ;;
    *) fail "unexpected caption '$title'" ;;
esac
wait_for "viewer page" 10 test -s "$APP_DIR/default.htm"
[ "$(stat -c %s "$APP_DIR/default.htm")" = 331 ] || fail "default.htm is not 331 bytes"

for f in frame1.htm frame2.htm; do echo x >"$APP_DIR/$f"; echo x >"$WORK/$f"; done
stop_app

for f in default.htm frame1.htm frame2.htm; do
    [ ! -e "$APP_DIR/$f" ] || fail "$f left in the program folder"
done
for f in frame1.htm frame2.htm; do
    [ -e "$WORK/$f" ] || fail "$f in the current folder was touched"
done
grep -q '^; my own note' "$APP_DIR/vantelo.ini" || fail "comment lost"
for key in Top Left Height Width Dir; do
    grep -q "^$key=" "$APP_DIR/vantelo.ini" || fail "$key not written"
done
grep -q $'^Height=364\r$' "$APP_DIR/vantelo.ini" || fail "height not stored as designed"
echo "startup_shutdown: passed"
