# A real browser (headless Chromium, reaching nothing but 127.0.0.1) follows a slide series:
# it shows slide.jpg at the view's size, reloads the page by itself every period, shows the
# next slide after Next, and the window's viewer counter counts the browser's connections
# and comes back to 0 once the browser has ended.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
TALKS=$WORK/talks
mkdir -p "$TALKS"
make_slide "$TALKS/Slide1.jpg" 200 30 30
make_slide "$TALKS/Slide2.jpg" 30 160 60
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "Refresh=1" "Dir=$TALKS/"
start_app
pick_series "$TALKS/Slide1.jpg"
wait_for "server" 20 answers "$PORT" / 200

# The viewer counter is read off the screen: its pictures for known numbers of connections,
# opened here, are what the browser's connections are compared with.
counter_picture() {
    local first="" second
    second=$(import -window "$WINDOW" -crop 110x26+400+0 +repage rgb:- | md5sum)
    until [ "$first" = "$second" ]; do
        first=$second
        sleep 0.2
        second=$(import -window "$WINDOW" -crop 110x26+400+0 +repage rgb:- | md5sum)
    done
    echo "$second"
}
counter_shows() {
    [ "$(counter_picture)" = "${REFERENCE[$1]}" ]
}
counter_is_not() {
    local now
    now=$(counter_picture)
    for picture in "$@"; do [ "$now" != "$picture" ] || return 1; done
}
REFERENCE=()
held=()
shown=$(counter_picture)
for n in 1 2 3 4 5 6 7 8; do
    exec {fd}<>"/dev/tcp/127.0.0.1/$PORT"
    held+=("$fd")
    wait_for "the counter to show $n" 10 counter_is_not "$shown"
    shown=$(counter_picture)
    REFERENCE[n]=$shown
done
for fd in "${held[@]}"; do exec {fd}>&-; done
wait_for "the counter to come back to 0" 10 counter_is_not "${REFERENCE[@]}"
REFERENCE[0]=$(counter_picture)

start_browser
browser open "http://127.0.0.1:$PORT/" >/dev/null
shown=$(browser eval '[...document.images].map(i => [new URL(i.src).pathname, i.width, i.height, i.naturalWidth, i.naturalHeight, i.complete].join(" ")).join(";")')
[ "$shown" = '"/slide.jpg 510 289 510 289 true"' ] || fail "the page shows $shown"

# The page reloads itself once a period (a second), fetching the picture again each time.
pages=$(browser requests /)
pictures=$(browser requests /slide.jpg)
started=$SECONDS
reloaded_thrice() { [ "$(browser requests /)" -ge $((pages + 3)) ]; }
wait_for "three reloads" 20 reloaded_thrice
[ $((SECONDS - started)) -ge 2 ] || fail "three reloads within $((SECONDS - started)) s"
# The picture of the last reload may still be on its way when the page has arrived.
fetched_thrice() { [ "$(browser requests /slide.jpg)" -ge $((pictures + 3)) ]; }
wait_for "the picture to be fetched again with each reload" 5 fetched_thrice

# counter_matches_browser: the counter shows the number of the browser's open connections.
counter_matches_browser() {
    local open
    open=$(ss -Htn state established "( dport = :$PORT )" | wc -l)
    [ "$open" -ge 1 ] && [ "$open" -le 8 ] && counter_shows "$open"
}
wait_for "the counter to count the browser's connections" 15 counter_matches_browser

# slide_shows R G B: a screenshot of the picture on the page has that colour throughout.
slide_shows() {
    local box colours
    box=$(browser eval '(r => [r.x + 4, r.y + 4, r.width - 8, r.height - 8].map(Math.round).join(" "))(document.images[0].getBoundingClientRect())')
    colours=$(browser colours "${box//\"/}")
    python3 - "$1" "$2" "$3" $colours <<'PY'
import sys
want = [int(v) for v in sys.argv[1:4]]
low, high = [int(v) for v in sys.argv[4:7]], [int(v) for v in sys.argv[7:10]]
sys.exit(0 if all(abs(l - w) <= 16 and abs(h - w) <= 16 for w, l, h in zip(want, low, high)) else 1)
PY
}
wait_for "the first slide on the page" 10 slide_shows 200 30 30
click 143 19
wait_for "the next slide on the page" 15 slide_shows 30 160 60

stop_browser
wait_for "the counter to come back to 0 after the browser" 15 counter_shows 0
stop_app
echo "browser: passed"
