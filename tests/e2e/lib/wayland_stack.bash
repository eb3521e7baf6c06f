# The headless Wayland desktop of tests/wayland/ for an end-to-end test: started for this test
# (WLSTACK_* settings pass through), stopped with it, and the test skipped (status 77) where
# it cannot run. STACK is a folder the stack's own user can read.

HARNESS=$(cd "$E2E_LIB/../../wayland" && pwd)
PATTERNS=$HARNESS/pattern.py
STACK=$(mktemp -d)
chmod 755 "$STACK"
stop_stack() {
    bash "$HARNESS/stop-stack.sh" "$STACK/state" >/dev/null 2>&1
    rm -rf "$STACK"
}
trap 'status=$?; stop_stack; (exit $status); cleanup' EXIT

start_stack() {
    set +e
    WLSTACK_OWNER=$$ bash "$HARNESS/start-stack.sh" "$STACK/state" >"$STACK/start.log" 2>&1
    local started=$?
    set -e
    if [ $started = 77 ]; then
        echo "SKIPPED: $(tail -1 "$STACK/start.log")"
        exit 77
    fi
    [ $started = 0 ] || fail "the headless desktop did not start: $(tail -20 "$STACK/start.log")"
    source "$STACK/state/env.sh"
}

# libwayland has no frame pointers: only a full unwind shows LeakSanitizer whose leak it is.
start_wayland_app() {
    (cd "$WORK" && exec env QT_QPA_PLATFORM=wayland ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0" \
        "$APP_DIR/vantelo" >"$WORK/app.log" 2>&1) &
    APP_PID=$!
    PIDS+=($APP_PID)
}

window_named() { $WLSTACK_AS swaymsg -t get_tree | grep -q "\"name\": \"$1\""; }
windows_named() { $WLSTACK_AS swaymsg -t get_tree | grep -c "\"name\": \"$1\"" || true; }

# shows [--second] FILE...: the test pattern alone, filling the picture.
shows() {
    /usr/bin/python3 "$PATTERNS" check "$@" >"$WORK/pattern.log" 2>&1 ||
        fail "$* does not show the desktop: $(grep MISMATCH "$WORK/pattern.log" | head -2)"
}

