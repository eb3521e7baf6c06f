# Screenshots of the real program on a display without a window manager, with the fonts a
# Debian desktop has: the viewer count (0, 7 and 1234 viewers) grows to the left without
# being cut or running into "Viewers:", and "Screen Mode" shows whole and centred. Each
# caption's ink is measured against the same text drawn alone in the same face.
source "$(dirname "$0")/lib/common.bash"

# Debian's own Python, where python3-pil lives.
PY=/usr/bin/python3
fc-list | grep -q 'LiberationSans-Bold' || fail "fonts-liberation2 is not installed"
# 1234 viewer connections, and as many client sockets, need more descriptors than some
# shells give.
ulimit -n 4096 2>/dev/null || true

start_display 1024x768x24
start_echo
PORT=$(free_port)

# hold_viewers N: N connections to the server, held until the holder is killed.
hold_viewers() {
    "$PY" - "$PORT" "$1" "$WORK/holding" <<'PY' &
import socket, sys, time
port, count, flag = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
held = []
for n in range(count):
    held.append(socket.create_connection(("127.0.0.1", port)))
    # The server's listen queue is short: a burst beyond it is dropped and retried a
    # second later.
    if n % 4 == 3:
        time.sleep(0.005)
open(flag, "w").close()
time.sleep(60)
PY
    HOLDER=$!
    PIDS+=($HOLDER)
    wait_for "$1 connections" 20 test -e "$WORK/holding"
}

release_viewers() {
    kill "$HOLDER" 2>/dev/null || true
    wait "$HOLDER" 2>/dev/null || true
    rm -f "$WORK/holding"
}

# check_labels COUNT MODE: the window's pixels show COUNT whole, and in screen mode
# "Screen Mode" whole and centred (in slide mode not at all).
check_labels() {
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$WINDOW")
    "$PY" - "$DISPLAY" "$1" "$2" "$WORK/last.png" $geometry <<'PY'
import sys
from PIL import Image, ImageFont, ImageGrab
display, count, mode, keep = sys.argv[1:5]
geo = dict(arg.split("=") for arg in sys.argv[5:])
x0, y0, w, h = (int(geo[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
shot = ImageGrab.grab(xdisplay=display).crop((x0, y0, x0 + w, y0 + h)).convert("RGB")
shot.save(keep)
px = shot.load()
fonts = "/usr/share/fonts/truetype/liberation2/LiberationSans-%s.ttf"

def width_of(text, face, size):
    box = ImageFont.truetype(fonts % face, size).getbbox(text)
    return box[2] - box[0]

def ink(x, y):
    return max(px[x, y]) < 100

def runs(columns):
    found = []
    for x in columns:
        if found and x - found[-1][1] < 4:
            found[-1][1] = x
        else:
            found.append([x, x])
    return found

def fail(text):
    print("labels: " + text)
    sys.exit(1)

strip = [x for x in range(w - 160, w) if any(ink(x, y) for y in range(4, 26))]
pieces = runs(strip)
if len(pieces) < 2:
    fail("no 'Viewers:' and count in the top strip: %s" % pieces)
caption, shown = pieces[-2], pieces[-1]
want = width_of(count, "Bold", 11)
if abs((shown[1] - shown[0] + 1) - want) > 2:
    fail("count %s is %d pixels wide, drawn whole it is %d" % (count, shown[1] - shown[0] + 1, want))
if shown[1] > w - 4:
    fail("count %s reaches the right edge (column %d of %d)" % (count, shown[1], w))
if abs((caption[1] - caption[0] + 1) - width_of("Viewers:", "Regular", 11)) > 2:
    fail("'Viewers:' is %d pixels wide" % (caption[1] - caption[0] + 1))

rows = [y for y in range(60, 130) if any(ink(x, y) for x in range(w))]
if mode == "slide":
    if rows:
        fail("'Screen Mode' shown in slide mode")
    sys.exit(0)
columns = [x for x in range(w) if any(ink(x, y) for y in range(60, 130))]
if not columns:
    fail("'Screen Mode' not shown")
wide = columns[-1] - columns[0] + 1
if abs(wide - width_of("Screen Mode", "Bold", 27)) > 3:
    fail("'Screen Mode' is %d pixels wide, drawn whole it is %d" % (wide, width_of("Screen Mode", "Bold", 27)))
# Centred in the outer width, which is 16 more than the client area's.
if abs((columns[0] + columns[-1] + 1) / 2 - (w + 16) / 2) > 2:
    fail("'Screen Mode' is not centred: columns %d..%d of %d" % (columns[0], columns[-1], w))
PY
}

check_mode() {
    local mode=$1
    for viewers in 0 7 1234; do
        # A viewer that came and went leaves the count at 0 rather than the design's "00".
        hold_viewers $((viewers == 0 ? 1 : viewers))
        if [ "$viewers" = 0 ]; then release_viewers; fi
        # The count may still be on its way; the last look decides.
        local deadline=$((SECONDS + 10))
        until check_labels "$viewers" "$mode" >"$WORK/labels.txt"; do
            [ $SECONDS -lt $deadline ] || fail "$mode mode, $viewers viewers: $(cat "$WORK/labels.txt")"
            sleep 0.3
        done
        release_viewers
    done
}

# Slide mode serves once the options dialog has been closed.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT"
start_app
open_options_dialog
xdotool key Escape
wait_for "server" 10 answers "$PORT" / 200
check_mode slide
stop_app

write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1"
start_app
wait_for "server" 10 answers "$PORT" / 200
check_mode screen
stop_app
echo "label_screenshots: passed"
