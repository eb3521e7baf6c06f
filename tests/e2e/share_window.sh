# Sharing one window on an X display with a window manager (evilwm): picked on the options
# dialog's capture page, its pattern alone is captured, also after it moved; when it closes,
# the share ends with a message, the last picture stays published, and the program goes on.
source "$(dirname "$0")/lib/common.bash"
PATTERNS=$(cd "$E2E_LIB/../../wayland" && pwd)/pattern.py

# evilwm draws its frames with a core font: the server's own "fixed" is enough.
start_display 1024x768x24 -fp built-ins
command -v evilwm >/dev/null || fail "evilwm is not installed"
evilwm -fn fixed >"$WORK/wm.log" 2>&1 &
PIDS+=($!)
wait_for "window manager" 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# The window to share: ImageMagick's viewer showing the pattern, well clear of Vantelo's.
/usr/bin/python3 "$PATTERNS" make "$WORK/pattern.png" 240 160
display -title Pattern -geometry +700+60 "$WORK/pattern.png" &
VIEWER=$!
PIDS+=($VIEWER)
wait_for "pattern window" 10 xdotool search --onlyvisible --name '^Pattern$'
PATTERN=$(xdotool search --onlyvisible --name '^Pattern$' | head -1)

shows_pattern() {
    [ "$(jpeg_size "$1")" = 240x160 ] || fail "$(basename "$1") is $(jpeg_size "$1"), not the window's 240x160"
    /usr/bin/python3 "$PATTERNS" check "$1" >"$WORK/pattern.log" 2>&1 ||
        fail "$(basename "$1") does not show the window: $(grep MISMATCH "$WORK/pattern.log" | head -2)"
}

start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "Refresh=1"
start_app
xdotool windowmove "$WINDOW" 0 0
# Screen capture ticked, and the window picked on the capture page (the list takes the
# keyboard when the page opens).
open_options_dialog
xdotool mousemove --window "$DIALOG" 20 152 click 1
xdotool mousemove --window "$DIALOG" 215 152 click 1
sleep 0.3
xdotool key alt+c
sleep 0.5
xdotool type --delay 30 'Window "Pattern"'
sleep 0.3
xdotool key Escape
wait_for "first capture" 20 test -s "$APP_DIR/Slide1.jpg"
shows_pattern "$APP_DIR/Slide1.jpg"
grep -q '^Share' "$APP_DIR/vantelo.ini" && fail "a window was stored"

# Moved: followed.
xdotool windowmove "$PATTERN" 600 500
next_tick Slide2.jpg
next_tick Slide1.jpg
shows_pattern "$APP_DIR/Slide1.jpg"
curl -s -o "$WORK/served.jpg" "http://127.0.0.1:$PORT/slide.jpg" || fail "slide.jpg not served"
/usr/bin/python3 "$PATTERNS" check "$WORK/served.jpg" >/dev/null || fail "the served picture does not show the window"

# Closed: one message, no more captures, the last picture still served.
kill "$VIEWER"
wait_for "the message" 10 xdotool search --onlyvisible --name '^Vantelo$'
published=$(file_stamp "$APP_DIR/slide.jpg")
sleep 2.5
[ "$(file_stamp "$APP_DIR/slide.jpg")" = "$published" ] || fail "captures went on after the window closed"
[ "$(xdotool search --onlyvisible --name '^Vantelo$' | wc -l)" = 1 ] || fail "the message was shown more than once"
curl -s -o "$WORK/served.jpg" "http://127.0.0.1:$PORT/slide.jpg" || fail "slide.jpg no longer served"
/usr/bin/python3 "$PATTERNS" check "$WORK/served.jpg" >/dev/null || fail "the last picture was not kept"
kill -0 "$APP_PID" || fail "the program ended"
stop_app
echo "share_window: passed"
