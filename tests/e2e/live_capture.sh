# Live capture on a real X server: with LiveRate set, the screen is captured when it changes
# (the server's damage reports), never more often than the rate, and a still screen costs no
# capture beyond the refresh.
source "$(dirname "$0")/lib/common.bash"

RATE=2
start_display 800x600x24
start_echo
PORT=$(free_port)
# A refresh long enough that every capture in this test comes from a change.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=120" "LiveRate=$RATE"
xsetroot -solid '#203040'
start_app
wait_for "the live events" 20 answers "$PORT" /live 200

# Every picture published from now on, as the live page hears of it.
curl -sN "http://127.0.0.1:$PORT/events" > "$WORK/events" &
PIDS+=($!)
published() { grep -c '^data: ' "$WORK/events" || true; }
published_some() { [ "$(published)" -ge 1 ]; }
wait_for "the current picture's event" 10 published_some
# The viewer counter has changed with the stream; its repaint may be captured once.
sleep 1.5

before=$(published)
sleep 3
still=$(( $(published) - before ))
[ "$still" -le 0 ] || fail "a still screen was captured $still times in 3 s"

# Ten changes a second over the whole screen.
before=$(published)
start=$(date +%s%3N)
for i in $(seq 1 30); do
    xsetroot -solid "rgb:$(printf '%02x' $((i * 8)))/40/80"
    sleep 0.1
done
# The last change is published too, at most a gap after it.
sleep 1
elapsed_ms=$(( $(date +%s%3N) - start ))
changed=$(( $(published) - before ))
most=$(( RATE * elapsed_ms / 1000 + 1 ))
[ "$changed" -ge 2 ] || fail "a changing screen was captured $changed times"
[ "$changed" -le "$most" ] || fail "$changed captures in $elapsed_ms ms at LiveRate=$RATE"
echo "live_capture: $changed captures in $elapsed_ms ms of a screen changing ten times a second"

# The last picture is the last colour: nothing of the screen's last state is left behind.
curl -s -o "$WORK/last.jpg" "http://127.0.0.1:$PORT/slide.jpg" || fail "slide.jpg not served"
/usr/bin/python3 - "$WORK/last.jpg" <<'PY' || fail "the last picture is not the screen's last state"
import sys
from PIL import Image
picture = Image.open(sys.argv[1]).convert("RGB")
# The bottom right corner: the window stands at the top left.
r, g, b = picture.getpixel((picture.width - 3, picture.height - 3))
print("the last picture shows", (r, g, b), file=sys.stderr)
sys.exit(0 if abs(r - 240) < 16 and abs(g - 0x40) < 16 and abs(b - 0x80) < 16 else 1)
PY
stop_app
grep -q "^LiveRate=$RATE"$'\r$' "$APP_DIR/vantelo.ini" || fail "LiveRate lost"
echo "live_capture: passed"
