# --version and --help answer without a display and end with status 0, before anything
# touches the program's folder; a mistake on the line is refused with status 2.
source "$(dirname "$0")/lib/common.bash"

# run_bare ARGS...: runs the program without any display; output in $WORK/out, status echoed.
run_bare() {
    local status=0
    (cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$APP_DIR/vantelo" "$@") \
        >"$WORK/out" 2>"$WORK/err" || status=$?
    echo "$status"
}

[ "$(run_bare --version)" = 0 ] || fail "--version: $(cat "$WORK/out" "$WORK/err")"
grep -Eq '^vantelo [0-9]+\.[0-9]+$' <(head -1 "$WORK/out") || fail "--version printed: $(cat "$WORK/out")"
[ ! -s "$WORK/err" ] || fail "--version complained: $(cat "$WORK/err")"
for option in --help -h; do
    [ "$(run_bare $option)" = 0 ] || fail "$option: $(cat "$WORK/out" "$WORK/err")"
    grep -q '^Usage: vantelo' "$WORK/out" || fail "$option printed: $(cat "$WORK/out")"
done
[ "$(run_bare --folder "$WORK/gone")" = 2 ] || fail "--folder of no folder was not refused"
grep -q "is no folder" "$WORK/err" || fail "--folder of no folder: $(cat "$WORK/err")"
[ "$(ls -A "$APP_DIR")" = vantelo ] || fail "the folder was touched: $(ls -A "$APP_DIR")"
echo "command_line: passed"
