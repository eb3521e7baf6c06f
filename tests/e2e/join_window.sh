# The join window of the real program on a real display: its QR code, read back from a
# screenshot by zbarimg, is the exact address viewers open, with the viewer code, at a scale
# of 1 and of 2; that address, fetched as a phone would (following the redirect, keeping the
# cookie), admits the viewer, who then gets the page and the picture; without it nothing is
# served.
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

# check_address URL CODE: the code's address is the one expected.
check_address() {
    local url=$1 code=$2
    if [ "${JOIN_NETWORK:-}" = own ]; then
        [ "$url" = "http://198.18.0.7:$PORT/live?code=$code" ] || fail "QR code carries '$url'"
    else
        [[ $url =~ ^http://[0-9]+(\.[0-9]+){3}:$PORT/live\?code=$code$ ]] || fail "QR code carries '$url'"
    fi
    echo "join_window: the QR code carries $url"
}

# fetch URL [CURL OPTION...]: prints the status, the address finally fetched and the number
# of redirects followed; the body goes to $WORK/body. Every connection goes to 127.0.0.1.
fetch() {
    local url=$1
    shift
    curl -s --connect-to "::127.0.0.1:" -o "$WORK/body" -w '%{http_code} %{url_effective} %{num_redirects}' "$@" "$url" || true
}

# check_admission URL: a phone that opens the address is let in at once, and the code leaves
# the address: one redirect to the live page, which is then served with the cookie, and so is
# the picture. Without the cookie neither is.
check_admission() {
    local url=$1 jar=$WORK/cookies.txt
    local page=${url%%\?*}
    local site=${page%live}
    rm -f "$jar"
    local got
    got=$(fetch "$url" -L -c "$jar" -b "$jar")
    [ "$got" = "200 $page 1" ] || fail "$url gave '$got'"
    grep -q "<title>Vantelo live</title>" "$WORK/body" || fail "$url did not lead to the live page"
    grep -q "#HttpOnly_.*vantelo-$PORT" "$jar" || fail "no HttpOnly cookie for port $PORT: $(cat "$jar")"
    got=$(fetch "${site}slide.jpg" -b "$jar")
    [ "$got" = "200 ${site}slide.jpg 0" ] || fail "slide.jpg with the cookie gave '$got'"
    jpeg_size "$WORK/body" | grep -q '^[0-9]*x[0-9]*$' || fail "slide.jpg is no JPEG"
    got=$(fetch "${site}slide.jpg")
    [ "${got%% *}" = 403 ] || fail "slide.jpg without the cookie gave '$got'"
    echo "join_window: $url admits and serves slide.jpg"
}

# Shown at start when the settings ask for it; screen mode serves from the start, and with a
# viewer code everything is answered by the code's form until the code is given.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "ShowJoin=1" "ViewerCode=042917"
start_app
wait_for "the code's form" 20 answers "$PORT" / 403
url=$(read_join_code)
check_address "$url" 042917
check_admission "$url"
stop_app
grep -q "^ShowJoin=1"$'\r$' "$APP_DIR/vantelo.ini" || fail "ShowJoin lost"
! grep -q "JoinAddress" "$APP_DIR/vantelo.ini" || fail "settings written that nobody set"

# On a screen scaled by 2, opened with Ctrl+J.
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "ViewerCode=580331"
APP_PREFIX=(env QT_SCALE_FACTOR=2)
start_app
wait_for "the code's form" 20 answers "$PORT" / 403
xdotool windowfocus --sync "$WINDOW"
xdotool key ctrl+j
url=$(read_join_code)
check_address "$url" 580331
check_admission "$url"
stop_app
echo "join_window: passed"
