# A flood of connections beyond the program's open-file limit must not freeze it. The real
# program runs as an ordinary user with 256 descriptors, capturing the screen every second;
# 450 connections arrive within a second and are held, half of them idle and half having sent
# only the start of a request. The program keeps capturing (or shows its error box and goes
# on), its window keeps repainting, fresh viewers are answered while the flood holds every
# place (each takes the place of a connection that has waited longest), the held ones time
# out, and everything is served again after the flood.
# Started with a soft limit below the hard one, it raises the soft one.
source "$(dirname "$0")/lib/common.bash"

start_display 800x600x24
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
APP_PREFIX=(prlimit --nofile=256:256)
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$WORK"
    chown -R nobody:nogroup "$APP_DIR"
    APP_PREFIX+=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # The source tree may lie where that user cannot read the leak suppressions.
    if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]]; then
        cp "${BASH_REMATCH[1]}" "$WORK/lsan.supp"
        export LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/"$WORK/lsan.supp"}
    fi
fi
start_app
wait_for "first capture" 20 test -s "$APP_DIR/Slide1.jpg"
wait_for "server" 10 answers "$PORT" /slide.jpg 200
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"

python3 - "$PORT" "$APP_DIR" "$X" "$Y" "$WIDTH" >"$WORK/flood.log" 2>&1 <<'PY' || fail "flood: $(cat "$WORK/flood.log")"
import errno, http.client, os, resource, socket, subprocess, sys, time

port, app_dir = int(sys.argv[1]), sys.argv[2]
win_x, win_y, win_width = map(int, sys.argv[3:6])
COUNT, HOLD = 450, 5.0

def fail(text):
    sys.exit(text)

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, COUNT + 64)), hard))

def newest_capture():
    files = [os.path.join(app_dir, n) for n in ("Slide1.jpg", "Slide2.jpg")]
    return max((f for f in files if os.path.exists(f)), key=lambda f: os.stat(f).st_mtime_ns)

# The viewer counter's corner of the window, as the program's own capture shows it.
def counter_pixels(path):
    ppm = subprocess.run(["djpeg", "-pnm", path], check=True, capture_output=True).stdout
    parts = ppm.split(maxsplit=4)
    width, pixels = int(parts[1]), parts[4]
    rows = []
    for y in range(win_y + 4, win_y + 24):
        start = (y * width + win_x + win_width - 60) * 3
        rows.append(pixels[start:start + 60 * 3])
    return b"".join(rows)

def error_boxes():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantelo$"],
                           capture_output=True, text=True).stdout.split()
    return found

def still_held(sockets):
    held = []
    for s in sockets:
        try:
            if s.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                continue
        except OSError as e:
            if e.errno not in (errno.EAGAIN, errno.EWOULDBLOCK):
                continue
        held.append(s)
    return held

def get(path, timeout):
    started = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    connection.request("GET", path)
    response = connection.getresponse()
    response.read()
    connection.close()
    return response.status, time.monotonic() - started

# The burst: every connection started within about a second.
sockets = []
started = time.monotonic()
for i in range(COUNT):
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    sockets.append(s)
    time.sleep(max(0.0, started + (i + 1) / COUNT - time.monotonic()))
print(f"burst of {COUNT} connections in {time.monotonic() - started:.2f} s")
time.sleep(0.5)
for s in sockets[COUNT // 2:]:
    try:
        s.send(b"GET / HTTP/1.1\r\nHo")
    except OSError:
        pass

# Held: a capture tick during the flood either publishes or shows its error box.
hold_end = time.monotonic() + HOLD
before = os.stat(newest_capture()).st_mtime_ns
captured = boxes = 0
while time.monotonic() < hold_end:
    time.sleep(0.25)
    if os.stat(newest_capture()).st_mtime_ns != before:
        captured += 1
        before = os.stat(newest_capture()).st_mtime_ns
    for box in error_boxes():
        boxes += 1
        subprocess.run(["xdotool", "key", "--window", box, "Return"])
if captured == 0 and boxes == 0:
    fail("no capture and no error box while the connections were held")
flood_counter = counter_pixels(newest_capture())
held = still_held(sockets)
# Fresh viewers while the flood holds the places.
FRESH = 20
answered = 0
for _ in range(FRESH):
    try:
        status, took = get("/", 2)
        answered += status == 200
    except OSError:
        pass
print(f"during the flood: {answered} of {FRESH} fresh GET / answered")
if answered < FRESH * 0.95:
    fail(f"only {answered} of {FRESH} fresh requests were answered during the flood")
print(f"held {HOLD:.0f} s: {captured} captures, {boxes} error boxes; the server kept {len(held)} connections")
if not held or len(held) == COUNT:
    fail(f"the server kept {len(held)} of {COUNT} connections")

# The idle ones time out; then a fresh request is answered at once.
deadline = time.monotonic() + 25
while still_held(sockets):
    if time.monotonic() > deadline:
        fail(f"{len(still_held(sockets))} idle connections never timed out")
    time.sleep(0.5)
status, took = get("/", 2)
print(f"after the time-out: GET / {status} in {took:.2f} s")
if status != 200:
    fail(f"GET / answered {status}")

# The window repainted its counter, as a later capture shows.
deadline = time.monotonic() + 5
while counter_pixels(newest_capture()) == flood_counter:
    if time.monotonic() > deadline:
        fail("the window's viewer counter looks as it did during the flood")
    time.sleep(0.5)

for s in sockets:
    s.close()
for path in ("/", "/slide.jpg", "/Slide1.jpg"):
    status, took = get(path, 2)
    if status != 200:
        fail(f"after the flood GET {path} answered {status}")
print("after the flood: everything served")
PY
cat "$WORK/flood.log"
[ -z "$(xdotool search --onlyvisible --name '^Vantelo$' 2>/dev/null)" ] || fail "an error box is still open"
stop_app

APP_PREFIX[1]=--nofile=128:512
start_app
grep -Eq '^Max open files +512 +512 ' "/proc/$APP_PID/limits" || fail "limit not raised: $(grep 'open files' "/proc/$APP_PID/limits")"
stop_app
echo "descriptor_flood: passed"
