# The join window of the real program on a real display: its QR code, read back from a
# screenshot by zbarimg, is the exact address viewers open, at a scale of 1 and of 2 and with
# a viewer code, and that address serves the page.
#
# Where the system lets an ordinary process have a network of its own, the test runs in one
# with a room's network (eth7, 198.18.0.7) and a container bridge listed before it (docker0),
# so the address the code must carry is known. Elsewhere it runs in the machine's own network
# and checks the address's form. Either way every connection goes to 127.0.0.1: curl is told
# to connect there whatever host the address names.
set -euo pipefail
if [ -z "${JOIN_NETWORK:-}" ] && unshare -rn ip link add probe0 type veth peer name probe1 2>/dev/null; then
    exec env JOIN_NETWORK=own unshare -rn bash "$0" "$@"
fi
if [ "${JOIN_NETWORK:-}" = own ]; then
    ip link set lo up
    ip link add docker0 type veth peer name vethd0
    ip addr add 172.17.0.1/16 dev docker0
    ip link add eth7 type veth peer name eth8
    ip addr add 198.18.0.7/24 dev eth7
    for link in docker0 vethd0 eth7 eth8; do ip link set "$link" up; done
fi
source "$(dirname "$0")/lib/common.bash"
command -v zbarimg >/dev/null || fail "zbarimg (zbar-tools) is not installed"

# A display tall enough for the window at a scale of 2.
start_display 1600x1600x24
start_echo
PORT=$(free_port)

# read_join_code: the address the join window's QR code carries, from a screenshot of it.
read_join_code() {
    wait_for "join window" 20 xdotool search --onlyvisible --name '^How viewers join$'
    local join
    join=$(xdotool search --onlyvisible --name '^How viewers join$' | head -1)
    sleep 0.5
    import -window "$join" "$WORK/join.png"
    zbarimg --raw -q "$WORK/join.png" || fail "no QR code in the join window's screenshot"
}

# check_address URL QUERY: the code's address is the one expected, and serves the page.
check_address() {
    local url=$1 query=$2
    if [ "${JOIN_NETWORK:-}" = own ]; then
        [ "$url" = "http://198.18.0.7:$PORT/$query" ] || fail "QR code carries '$url'"
    else
        [[ $url =~ ^http://[0-9]+(\.[0-9]+){3}:$PORT/${query//\?/\\?}$ ]] || fail "QR code carries '$url'"
    fi
    echo "join_window: the QR code carries $url"
    local status
    status=$(curl -s -o /dev/null -w '%{http_code}' --connect-to "::127.0.0.1:" "$url") || true
    [ "$status" = 200 ] || fail "$url answered $status"
}

# Shown at start when the settings ask for it; screen mode serves the page from the start.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "ShowJoin=1"
start_app
wait_for "viewer page" 20 answers "$PORT" / 200
url=$(read_join_code)
check_address "$url" ""
stop_app
grep -q "^ShowJoin=1"$'\r$' "$APP_DIR/vantelo.ini" || fail "ShowJoin lost"
! grep -q "JoinAddress\|ViewerCode" "$APP_DIR/vantelo.ini" || fail "settings written that nobody set"

# On a screen scaled by 2, with a viewer code, opened with Ctrl+J.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "ViewerCode=042917"
APP_PREFIX=(env QT_SCALE_FACTOR=2)
start_app
wait_for "viewer page" 20 answers "$PORT" / 200
xdotool windowfocus --sync "$WINDOW"
xdotool key ctrl+j
url=$(read_join_code)
check_address "$url" "?code=042917"
stop_app
echo "join_window: passed"
