# The live page in real browsers: headless Chromium follows Next within a second without
# reloading the page, loads full.jpg (the source's own pixels) when zoomed, says it is offline
# while the program is away and follows again after a restart, and zooms by touch in a
# phone's viewport; Firefox ESR loads the page and follows a step. Both reach nothing but
# 127.0.0.1.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
TALKS=$WORK/talks
mkdir -p "$TALKS"
# A source larger than the view, red on the left, blue on the right; then plain ones.
convert -size 800x1200 xc:'rgb(200,30,30)' xc:'rgb(30,30,200)' +append -quality 90 "$TALKS/Slide1.jpg"
make_slide "$TALKS/Slide2.jpg" 30 160 60
make_slide "$TALKS/Slide3.jpg" 220 200 40
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "Refresh=1" "Dir=$TALKS/"
start_app
pick_series "$TALKS/Slide1.jpg"
wait_for "the live page" 20 answers "$PORT" /live 200

# full.jpg is the source itself, not a copy in the folder.
curl -s -o "$WORK/full.jpg" "http://127.0.0.1:$PORT/full.jpg?g=garbage"
cmp -s "$WORK/full.jpg" "$TALKS/Slide1.jpg" || fail "full.jpg is not the source"
[ ! -e "$APP_DIR/full.jpg" ] && [ ! -e "$APP_DIR/live" ] || fail "the live page left files in the folder"

start_browser
browser open "http://127.0.0.1:$PORT/live" >/dev/null
generation() { browser eval 'window.vanteloLive.generation'; }
shows_generation_other_than() { local g; g=$(generation); [ "$g" != null ] && [ "$g" != "$1" ]; }
wait_for "the first picture on the live page" 10 shows_generation_other_than null
first=$(generation)

# colour_at X Y R G B: a screenshot of the page around (X, Y) has that colour throughout.
colour_at() {
    local colours
    colours=$(browser colours $(($1 - 20)) $(($2 - 20)) 40 40)
    python3 - "$3" "$4" "$5" $colours <<'PY'
import sys
want = [int(v) for v in sys.argv[1:4]]
low, high = [int(v) for v in sys.argv[4:7]], [int(v) for v in sys.argv[7:10]]
sys.exit(0 if all(abs(l - w) <= 24 and abs(h - w) <= 24 for w, l, h in zip(want, low, high)) else 1)
PY
}
# picture_shows R G B: the middle of the window (where the fitted picture is) has that colour.
picture_shows() { colour_at 400 300 "$@"; }

# Zoomed in on the left half, the page fetches the source and shows its pixels.
browser eval 'document.getElementById("stage").dispatchEvent(new WheelEvent("wheel", {deltaY: -600, clientX: 200, clientY: 300, bubbles: true, cancelable: true}))' >/dev/null
zoomed_into_source() { [ "$(browser eval 'window.vanteloLive.full && document.querySelector("#stage img").naturalWidth')" = 1600 ]; }
wait_for "the source's pixels when zoomed" 10 zoomed_into_source
[ "$(browser requests /full.jpg)" -ge 1 ] || fail "full.jpg was not fetched"
wait_for "the zoomed picture" 5 colour_at 200 300 200 30 30

# On a phone: the picture fits the narrow window, a double tap zooms in as far as the
# source's own pixels, a pinch zooms out.
browser phone 390 844 >/dev/null
zoom() { browser eval 'window.vanteloLive.zoom'; }
fits_phone() { [ "$(browser eval 'Math.round(document.querySelector("#stage img").getBoundingClientRect().width)')" = 390 ]; }
wait_for "the picture to fit the phone" 5 fits_phone
browser tap 195 420 >/dev/null
browser tap 195 420 >/dev/null
# As far as one pixel of the source on one of the screen, in the picture's fitted box.
source_pixels() { browser eval '(i => Math.max(1600 / (parseFloat(i.style.width) * 3), 1200 / (parseFloat(i.style.height) * 3)))(document.querySelector("#stage img"))'; }
zoomed() { python3 -c "import sys; sys.exit(0 if 1.2 < float(sys.argv[1]) and abs(float(sys.argv[1]) - float(sys.argv[2])) < 0.01 else 1)" "$(zoom)" "$(source_pixels)"; }
wait_for "a double tap to zoom in" 5 zoomed
before=$(zoom)
browser pinch 195 420 200 80 >/dev/null
pinched() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$(zoom)" "$before"; }
wait_for "a pinch to zoom out" 5 pinched
browser phone 0 0 >/dev/null

# Next: the page shows the new picture within a second, without reloading.
started=$(date +%s%3N)
click 143 19
wait_for "the next slide on the live page" 10 shows_generation_other_than "$first"
painted=$(browser eval 'window.vanteloLive.steps[window.vanteloLive.steps.length - 1].painted')
took=$(( ${painted%.*} - started ))
echo "live_page: Next to painted in $took ms"
[ "$took" -le 1000 ] || fail "the live page took $took ms to follow Next"
wait_for "the next slide's colour" 5 picture_shows 30 160 60
[ "$(browser requests /live)" = 1 ] || fail "the live page was loaded again"
[ "$(browser eval 'document.getElementById("state").textContent')" != '"connecting"' ] || fail "the page never said it was live"

# The program ends: the page says it is offline; a new run is followed without a reload.
stop_app
offline() {
    local state
    state=$(browser eval 'document.getElementById("state").textContent')
    [ "$(browser eval 'window.vanteloLive.connected')" = false ] && [[ $state == *offline* ]]
}
wait_for "the page to say it is offline" 10 offline
start_app
pick_series "$TALKS/Slide3.jpg"
back() { [ "$(browser eval 'window.vanteloLive.connected')" = true ]; }
wait_for "the events to return" 15 back
wait_for "the new run's slide on the live page" 15 picture_shows 220 200 40
[ "$(browser requests /live)" = 1 ] || fail "the live page was loaded again after the restart"

stop_browser

# Firefox ESR: loads the page and follows one step.
start_firefox
firefox open "http://127.0.0.1:$PORT/live" >/dev/null
firefox_generation() { firefox eval 'window.vanteloLive.generation'; }
firefox_shows_other_than() { local g; g=$(firefox_generation); [ "$g" != null ] && [ "$g" != "$1" ]; }
wait_for "the picture in Firefox" 15 firefox_shows_other_than null
shown=$(firefox_generation)
click 105 19 # Prior
wait_for "Firefox to follow the step" 10 firefox_shows_other_than "$shown"
[ "$(firefox eval 'document.querySelector("#stage img").naturalWidth')" -gt 0 ] || fail "Firefox shows no picture"
firefox quit >/dev/null
stop_app
echo "live_page: passed"
