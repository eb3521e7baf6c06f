# Shared steps of the end-to-end tests: a temporary program folder holding a copy of the
# binary (a link would resolve back to the build folder), a fake address-echo service, a
# virtual display, and helpers to wait and to fetch over HTTP. Everything talks to
# 127.0.0.1 only and is torn down on exit.

set -euo pipefail

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BIN_SOURCE=${1:?usage: $0 path/to/vantelo}
WORK=$(mktemp -d)
APP_DIR=$WORK/app
mkdir -p "$APP_DIR"
cp "$BIN_SOURCE" "$APP_DIR/vantelo"
PIDS=()

cleanup() {
    local status=$?
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
    exit $status
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$WORK/app.log" ] && { echo "--- program output:" >&2; tail -40 "$WORK/app.log" >&2; }
    exit 1
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# The address-echo service: answers every GET with a fixed page.
start_echo() {
    ECHO_PORT=$(free_port)
    python3 - "$ECHO_PORT" >/dev/null 2>&1 <<'PY' &
import sys, http.server
class Echo(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<html><body>Current IP Address: 198.51.100.4</body></html>"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Echo).serve_forever()
PY
    PIDS+=($!)
    wait_for "echo service" 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$ECHO_PORT"
}

# An address service that accepts and never answers, on SILENT_PORT: start-up waits for it.
# Each connection it takes creates $WORK/asked; once it is ready the file is gone, so that
# its appearing tells of the program's request.
start_silent_service() {
    SILENT_PORT=$(free_port)
    python3 - "$SILENT_PORT" "$WORK/asked" <<'PY' &
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(5)
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
    open(sys.argv[2], "w").close()
PY
    PIDS+=($!)
    wait_for "silent service" 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$SILENT_PORT"
    # The probe's own connection flags it too.
    wait_for "silent service's flag" 10 test -e "$WORK/asked"
    rm "$WORK/asked"
}

# A virtual display of the given size, without a window manager, and with further arguments
# for Xvfb where given. A Wayland session the tests may run in would otherwise make the
# program capture it through the desktop portal.
start_display() {
    local size=${1:-1024x768x24}
    shift || true
    unset WAYLAND_DISPLAY
    # Xvfb picks a free display number itself and tells it once it listens: choosing one
    # here by its lock file races with other tests starting displays at the same moment.
    local number_file
    number_file=$(mktemp "$WORK/display.XXXXXX")
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp "$@" 3>"$number_file" >/dev/null 2>&1 &
    PIDS+=($!)
    wait_for "X display number" 10 grep -q '^[0-9][0-9]*$' "$number_file"
    export DISPLAY=":$(head -n 1 "$number_file")"
    wait_for "X display" 10 xdpyinfo
}

# wait_for what seconds command...: retries the command until it succeeds.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
        sleep 0.2
    done
}

# file_stamp FILE / file_changed FILE STAMP: the file was replaced since STAMP (inode, time
# of change). next_tick FILE [SECONDS]: waits until a capture tick has written FILE (in the
# program's folder) anew.
file_stamp() { stat -c '%i %Z %z' "$1" 2>/dev/null || echo none; }
file_changed() { [ -s "$1" ] && [ "$(file_stamp "$1")" != "$2" ]; }
next_tick() {
    local before
    before=$(file_stamp "$APP_DIR/$1")
    wait_for "a tick writing $1" "${2:-10}" file_changed "$APP_DIR/$1" "$before"
}

write_settings() {
    printf '[Settings]\r\n' >"$APP_DIR/vantelo.ini"
    for line in "$@"; do printf '%s\r\n' "$line" >>"$APP_DIR/vantelo.ini"; done
}

# APP_PREFIX: a command that start_app runs the program under (limits, another user).
APP_PREFIX=()
start_app() {
    (cd "$WORK" && exec env QT_QPA_PLATFORM=xcb "${APP_PREFIX[@]}" "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
    APP_PID=$!
    PIDS+=($APP_PID)
    wait_for "main window" 30 xdotool search --onlyvisible --name '^Vantelo'
    WINDOW=$(xdotool search --onlyvisible --name '^Vantelo' | head -1)
}

stop_app() {
    kill -TERM "$APP_PID"
    local deadline=$((SECONDS + 20))
    while kill -0 "$APP_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "program did not end on SIGTERM"
        sleep 0.2
    done
    wait "$APP_PID" || fail "program ended with status $? (log: $(cat "$WORK/app.log"))"
}

# http_status PORT PATH: prints the status code of a GET.
http_status() {
    curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1$2" || true
}

# answers PORT PATH CODE: whether a GET now gets that status (for wait_for).
answers() {
    [ "$(http_status "$1" "$2")" = "$3" ]
}

# jpeg_size FILE: prints WIDTHxHEIGHT from the frame header.
jpeg_size() {
    python3 - "$1" <<'PY'
import sys, struct
data = open(sys.argv[1], "rb").read()
i = 2
while i < len(data):
    marker = data[i + 1]
    length = struct.unpack(">H", data[i + 2:i + 4])[0]
    if marker in (0xC0, 0xC1, 0xC2):
        h, w = struct.unpack(">HH", data[i + 5:i + 9])
        print(f"{w}x{h}")
        break
    i += 2 + length
PY
}

# click X Y [BUTTON]: clicks at a place of the main window's client area.
click() {
    xdotool mousemove --window "$WINDOW" "$1" "$2" click "${3:-1}"
}

# make_slide FILE R G B: a 64 x 48 JPEG of one colour.
make_slide() {
    local pixel
    pixel=$(printf '\\x%02x\\x%02x\\x%02x' "$2" "$3" "$4")
    { printf 'P6\n64 48\n255\n'; for _ in $(seq 3072); do printf "$pixel"; done; } | cjpeg -quality 90 >"$1"
}

# open_options_dialog: clicks the options button and waits for the dialog, which then has
# the keyboard; DIALOG is its window.
open_options_dialog() {
    click 56 19
    wait_for "options dialog" 20 xdotool search --onlyvisible --name '^About Vantelo$'
    DIALOG=$(xdotool search --onlyvisible --name '^About Vantelo$' | head -1)
    xdotool windowfocus --sync "$DIALOG"
}

# pick_series FILE: picks a slide series through the select button and the file dialog.
pick_series() {
    click 20 19
    wait_for "file dialog" 20 xdotool search --onlyvisible --name '^Select 1st Slide$'
    local dialog
    dialog=$(xdotool search --onlyvisible --name '^Select 1st Slide$' | head -1)
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool type --delay 20 "$1"
    xdotool key Return
}

# start_browser: headless Chromium with a fresh profile, reaching only 127.0.0.1, driven by
# lib/browser.py; browser COMMAND... sends it one command and prints the answer.
start_browser() {
    coproc BROWSER { exec python3 "$E2E_LIB/browser.py" "$WORK/profile" "$WORK/browser.log"; }
    PIDS+=("$BROWSER_PID")
}

browser() { ask_driver BROWSER 60 "the browser" browser "$@"; }

stop_browser() {
    local pid=$BROWSER_PID
    browser quit >/dev/null
    wait "$pid" || true
}

# start_firefox: headless Firefox ESR likewise, driven by lib/firefox.py; firefox COMMAND...
# sends it one command and prints the answer, given longer: its first answer waits for its
# start, the slower of the two browsers.
start_firefox() {
    coproc FIREFOX { exec python3 "$E2E_LIB/firefox.py" "$WORK/firefox-profile" "$WORK/firefox.log"; }
    PIDS+=("$FIREFOX_PID")
}

firefox() { ask_driver FIREFOX 90 Firefox Firefox "$@"; }

# ask_driver COPROC SECONDS NAME LABEL COMMAND...: sends one command to the browser helper
# running as that coproc and prints its answer; fails when none comes within SECONDS ("no
# answer from NAME") or it is an error ("LABEL, COMMAND: error: ...").
ask_driver() {
    local -n driver=$1
    local seconds=$2 name=$3 label=$4 answer
    shift 4
    echo "$*" >&"${driver[1]}"
    read -r -t "$seconds" answer <&"${driver[0]}" || fail "no answer from $name to '$1'"
    [[ $answer != error:* ]] || fail "$label, $1: $answer"
    echo "$answer"
}
