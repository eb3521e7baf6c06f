# A presenter picks Slide1.jpg in the real file dialog, the slide is published and served,
# and clicks on the view step forward and back.
source "$(dirname "$0")/lib/common.bash"

start_display
start_echo
PORT=$(free_port)
TALKS=$WORK/my.talks
mkdir -p "$TALKS"
make_slide "$TALKS/Slide1.jpg" 255 0 0
make_slide "$TALKS/Slide2.jpg" 0 255 0
make_slide "$TALKS/Slide3.jpg" 0 0 255
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "Dir=$WORK/"
start_app
[ "$(http_status "$PORT" /)" = 000 ] || fail "served before a series was picked"

pick_series "$TALKS/Slide1.jpg"

wait_for "slide.jpg" 20 test -s "$APP_DIR/slide.jpg"
[ "$(jpeg_size "$APP_DIR/slide.jpg")" = 510x289 ] || fail "slide.jpg is $(jpeg_size "$APP_DIR/slide.jpg")"
wait_for "server" 10 answers "$PORT" / 200
[ "$(http_status "$PORT" /slide.jpg)" = 200 ] || fail "slide.jpg not served"
first=$(md5sum <"$APP_DIR/slide.jpg")

click 255 180 1
wait_for "next slide" 10 bash -c "[ \"\$(md5sum <'$APP_DIR/slide.jpg')\" != '$first' ]"
second=$(md5sum <"$APP_DIR/slide.jpg")
curl -s "http://127.0.0.1:$PORT/slide.jpg" | cmp -s - "$APP_DIR/slide.jpg" || fail "served picture differs"

click 255 180 3
wait_for "previous slide" 10 bash -c "[ \"\$(md5sum <'$APP_DIR/slide.jpg')\" = '$first' ]"
[ "$second" != "$first" ] || fail "stepping did not republish"

stop_app
grep -q "^Dir=$TALKS/"$'\r$' "$APP_DIR/vantelo.ini" || fail "Dir not stored as the series' folder"
echo "slide_series: passed"
