# Two monitors on one X screen, which Xvfb cannot make: Xorg with the dummy video driver, whose
# outputs DUMMY0 and DUMMY1 get a mode each and are placed side by side. The server is the real
# one, not Debian's wrapper (which lets only console users start it), so it starts for root and
# for an ordinary user alike, with its configuration and log in the test's folder. Where it
# cannot start at all, the test is skipped (status 77) with the reason.

# start_two_monitors WxH WxH: DUMMY0 of the first size at the left, DUMMY1 of the second at its
# right; DISPLAY names the server afterwards.
start_two_monitors() {
    local first=$1 second=$2
    local server=/usr/lib/xorg/Xorg
    [ -x "$server" ] && [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
        { echo "SKIPPED: Xorg with the dummy video driver is not installed"; exit 77; }
    unset WAYLAND_DISPLAY
    mkdir -p "$WORK/xorg.conf.d"
    cat >"$WORK/xorg.conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 262144
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3840 2160
    EndSubSection
EndSection
CONF
    local number_file
    number_file=$(mktemp "$WORK/display.XXXXXX")
    # -keeptty and -novtswitch keep it off the consoles, which an ordinary user may not open.
    "$server" -displayfd 3 -config "$WORK/xorg.conf" -configdir "$WORK/xorg.conf.d" -logfile "$WORK/xorg.log" \
        -nolisten tcp -noreset -novtswitch -keeptty 3>"$number_file" >"$WORK/xorg.out" 2>&1 &
    PIDS+=($!)
    local deadline=$((SECONDS + 20))
    until grep -q '^[0-9][0-9]*$' "$number_file"; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "${PIDS[-1]}" 2>/dev/null; then
            echo "SKIPPED: Xorg with the dummy driver did not start: $(grep -h '(EE)' "$WORK/xorg.log" "$WORK/xorg.out" 2>/dev/null | tail -3)"
            exit 77
        fi
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$number_file")"
    wait_for "X display" 10 xdpyinfo
    xrandr --output DUMMY0 --mode "$first" --pos 0x0 ||
        fail "DUMMY0 takes no mode $first"
    xrandr --addmode DUMMY1 "$second" && xrandr --output DUMMY1 --mode "$second" --right-of DUMMY0 ||
        fail "DUMMY1 takes no mode $second"
    xrandr --listmonitors | grep -q 'DUMMY1' || fail "no second monitor: $(xrandr --listmonitors)"
}

# paint_monitors WxH WxH: the first test pattern on DUMMY0, the second on DUMMY1, as the
# screen's background.
paint_monitors() {
    /usr/bin/python3 "$PATTERNS" desktop "$WORK/desktop.png" ${1%x*} ${1#*x} ${2%x*} ${2#*x}
    # display exits 1 once it has set the background and has no window to show.
    display -window root "$WORK/desktop.png" || true
}
PATTERNS=$(cd "$E2E_LIB/../../wayland" && pwd)/pattern.py
