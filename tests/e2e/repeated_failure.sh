# A failure that comes back at every tick keeps one error box open, not one more per tick:
# for 10 s at Refresh=1 every capture is published from a file that no tick can replace and
# that does not decode. The ticks go on inside the box, and the options dialog can be
# reached while it is open.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
start_app
wait_for "both captures" 10 test -s "$APP_DIR/Slide2.jpg"

# Read-only files are left as they are, also by the superuser; the text of the failure is
# the same for both.
for n in 1 2; do
    printf 'not a picture' >"$WORK/bad$n"
    chmod 444 "$WORK/bad$n"
    mv -f "$WORK/bad$n" "$APP_DIR/Slide$n.jpg"
done

boxes() { { xdotool search --onlyvisible --name '^Vantelo$' 2>/dev/null || true; } | wc -l; }
most=0
deadline=$((SECONDS + 10))
while [ $SECONDS -lt $deadline ]; do
    count=$(boxes)
    [ "$count" -gt "$most" ] && most=$count
    sleep 0.25
done
[ "$most" -ge 1 ] || fail "the failing ticks showed no error box"
[ "$most" -le 1 ] || fail "$most error boxes open at once"

# The ticks still run while the box is open: once the captures can be written again, one
# is published (a failing tick leaves slide.jpg empty).
rm -f "$APP_DIR/Slide1.jpg" "$APP_DIR/Slide2.jpg"
wait_for "a capture published while the box is open" 5 test -s "$APP_DIR/slide.jpg"
[ "$(boxes)" = 1 ] || fail "the box closed by itself"

open_options_dialog
xdotool key Escape
wait_for "the options dialog to close" 10 bash -c "! xdotool search --onlyvisible --name '^About Vantelo\$'"
box=$(xdotool search --onlyvisible --name '^Vantelo$' | head -1)
# Typed, not sent to the box's window: the key's press closes the box, and its release would
# go to a window that is gone.
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for "the box to close" 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Vantelo\$')\" ]"
stop_app
echo "repeated_failure: passed"
