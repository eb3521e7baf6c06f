# With screen capture mode stored on, the real program captures the whole virtual screen,
# alternates its two capture files each period and serves the published picture.
source "$(dirname "$0")/lib/common.bash"

start_display 800x600x24
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
start_app

wait_for "first capture" 20 test -s "$APP_DIR/Slide1.jpg"
[ "$(jpeg_size "$APP_DIR/Slide1.jpg")" = 800x600 ] || fail "capture is $(jpeg_size "$APP_DIR/Slide1.jpg")"
wait_for "second capture" 10 test -s "$APP_DIR/Slide2.jpg"
[ "$(jpeg_size "$APP_DIR/Slide2.jpg")" = 800x600 ] || fail "second capture is $(jpeg_size "$APP_DIR/Slide2.jpg")"
wait_for "server" 10 answers "$PORT" /slide.jpg 200
curl -s "http://127.0.0.1:$PORT/" | grep -q 'setTimeout("refresh()", 1000);' || fail "page period"
stop_app
[ -s "$APP_DIR/Slide1.jpg" ] && [ -s "$APP_DIR/Slide2.jpg" ] || fail "captures not kept"

# On a screen scaled by 2 the capture keeps the display's full resolution and the published
# picture has the view's size in the screen's own pixels (the 510 x 289 view is 1020 x 578).
rm -f "$APP_DIR"/Slide?.jpg "$APP_DIR/slide.jpg"
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
export QT_SCALE_FACTOR=2
start_app
wait_for "first capture at scale 2" 20 test -s "$APP_DIR/slide.jpg"
[ "$(jpeg_size "$APP_DIR/Slide1.jpg")" = 800x600 ] || fail "capture at scale 2 is $(jpeg_size "$APP_DIR/Slide1.jpg")"
[ "$(jpeg_size "$APP_DIR/slide.jpg")" = 1020x578 ] || fail "slide.jpg at scale 2 is $(jpeg_size "$APP_DIR/slide.jpg")"
curl -s "http://127.0.0.1:$PORT/" | grep -q 'width="1020" height="578"' || fail "page size at scale 2"
stop_app
echo "screen_mode: passed"
