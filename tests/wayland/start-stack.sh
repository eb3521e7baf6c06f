#!/bin/bash
# Starts a headless Wayland desktop with the screen-capture portal for the tests: a private
# D-Bus, sway on the pixman renderer without any input or output device, PipeWire,
# WirePlumber, the permission store, xdg-desktop-portal-wlr and xdg-desktop-portal.
# The desktop background is the four-quadrant pattern of pattern.py.
#
# Usage: start-stack.sh STATE_DIR
#   STATE_DIR must not exist yet or be empty; its parent folders must let the stack user in.
# Environment:
#   WLSTACK_USER=wlstack    the user the stack runs as when started by root (sway refuses root)
#   WLSTACK_SIZE=1280x800   size of the headless output
#   WLSTACK_REFRESH=5       refresh of the output in Hz
#   WLSTACK_PORTAL=0        start everything but xdg-desktop-portal itself
#   WLSTACK_OWNER=PID       stop the stack when that process ends, should it end (crash,
#                           time-out) without stopping it
#   WLSTACK_CHOOSER=CMD     the portal asks this command which output to share (it prints the
#                           output's name, or nothing to refuse) instead of sharing HEADLESS-1
#   WLSTACK_XWAYLAND=1      start XWayland too; env.sh then names its display in XWAYLAND_DISPLAY,
#                           and root may connect to it
# Exit status 77 when this machine cannot run the stack at all (a program is missing);
# 1 when starting failed. On success STATE/env.sh holds the client environment; stop with
# stop-stack.sh STATE_DIR, which ends exactly the processes recorded in STATE/pids.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
STATE_ARG=${1:?usage: start-stack.sh STATE_DIR}
SIZE=${WLSTACK_SIZE:-1280x800}; W=${SIZE%x*}; H=${SIZE#*x}
OUT=HEADLESS-1 REFRESH=${WLSTACK_REFRESH:-5}

for program in dbus-daemon sway swaybg grim gdbus pipewire pw-cli wireplumber gcc /usr/bin/python3 setpriv \
               /usr/libexec/xdg-permission-store /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr; do
  command -v "$program" >/dev/null 2>&1 || { echo "cannot start the desktop: $program is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "cannot start the desktop: python3-pil is not installed" >&2; exit 77; }

mkdir -p "$STATE_ARG"
STATE=$(cd "$STATE_ARG" && pwd)
[ -e "$STATE/pids" ] && { echo "$STATE/pids exists: is a stack running there?" >&2; exit 1; }

if [ "$(id -u)" = 0 ]; then
  USER_NAME=${WLSTACK_USER:-wlstack}
  id "$USER_NAME" >/dev/null 2>&1 ||
    useradd --system --user-group --home-dir /nonexistent --no-create-home --shell /usr/sbin/nologin "$USER_NAME"
  AS=(setpriv "--reuid=$USER_NAME" "--regid=$USER_NAME" --init-groups)
else
  USER_NAME=$(id -un); AS=()
fi
UID_N=$(id -u "$USER_NAME")

RUN=$STATE/run LOG=$STATE/log CONF=$STATE/conf
mkdir -p "$LOG" "$CONF" "$STATE/home"
mkdir -m 0700 "$RUN"
chmod 755 "$STATE" "$CONF"
[ "$(id -u)" = 0 ] && chown "$USER_NAME:" "$RUN" "$LOG" "$STATE/home"
"${AS[@]}" test -x "$STATE" || { echo "$USER_NAME cannot enter $STATE (parent folders not 755?)" >&2; exit 1; }

export PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin
export XDG_RUNTIME_DIR=$RUN HOME=$STATE/home XDG_CONFIG_HOME=$STATE/home/.config
export XDG_CACHE_HOME=$STATE/home/.cache XDG_DATA_HOME=$STATE/home/.local/share
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export DBUS_SESSION_BUS_ADDRESS=unix:path=$RUN/bus
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK LD_PRELOAD

# A bus without service folders: nothing is started behind our back, so a test that leaves
# the portal out really has none. Root may connect too (the socket sits in a 0700 folder).
cat > "$CONF/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$RUN/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="$USER_NAME"/>
    <allow user="root"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
/usr/bin/python3 "$HERE/pattern.py" make "$CONF/pattern.png" "$W" "$H"
cat > "$CONF/swaybg-wrap.sh" <<EOF
#!/bin/sh
echo "swaybg \$\$" >> "$LOG/swaybg.pids"
exec swaybg "\$@"
EOF
chmod 755 "$CONF/swaybg-wrap.sh"
# Every window floats, so the program's window sits in the middle and leaves the centres of
# the four quadrants free.
if [ "${WLSTACK_XWAYLAND:-0}" = 1 ]; then
  command -v Xwayland >/dev/null 2>&1 || { echo "cannot start the desktop: Xwayland is not installed" >&2; exit 77; }
  # sway hands its X display to the commands it runs; root's programs are let in.
  XWAYLAND_LINES="xwayland force
exec sh -c 'xhost +si:localuser:root >/dev/null; echo \$DISPLAY > $LOG/xwayland-display'"
else
  XWAYLAND_LINES="xwayland disable"
fi
cat > "$CONF/sway.conf" <<EOF
$XWAYLAND_LINES
swaybg_command $CONF/swaybg-wrap.sh
output $OUT mode ${W}x${H}@${REFRESH}Hz position 0 0 bg $CONF/pattern.png stretch
for_window [app_id=".*"] floating enable
for_window [class=".*"] floating enable
EOF
if [ -n "${WLSTACK_CHOOSER:-}" ]; then
  CHOOSER_LINES="chooser_type=simple
chooser_cmd=$WLSTACK_CHOOSER"
else
  CHOOSER_LINES="output_name=$OUT
chooser_type=none"
fi
cat > "$CONF/xdpw.conf" <<EOF
[screencast]
$CHOOSER_LINES
max_fps=5
EOF
chmod 644 "$CONF"/*.conf "$CONF"/*.png

# xdg-desktop-portal-wlr 0.7.0 refuses to start a screencast on a renderer without a GPU;
# the shim (see its source) lets it go on with shared-memory buffers.
SHIM=$CONF/xdpw-shm-shim.so
gcc -shared -fPIC -O2 -o "$SHIM" "$HERE/xdpw-shm-shim.c" -ldl
chmod 755 "$SHIM"

PIDS=$STATE/pids; : > "$PIDS"
ok=0
cleanup() { [ $ok = 1 ] || { echo "start failed; stopping what was started" >&2; "$HERE/stop-stack.sh" "$STATE" >&2 || true; }; }
trap cleanup EXIT

source "$HERE/stack-lib.sh"
wayland_socket() { ls "$RUN" | grep -E '^wayland-[0-9]+$' | head -n1; }
pixel_is() {  # pixel_is X Y "R G B": one pixel of the output, read through wlr-screencopy
  [ "$(u grim -g "$1,$2 1x1" -t ppm - | tail -c 3 | od -An -tu1 | xargs)" = "$3" ]
}

start dbus dbus-daemon --nofork --config-file="$CONF/bus.conf"
wait_for "dbus-daemon" $LASTPID 10 u gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.GetId

# damage=rerender repaints the output at every refresh: the portal backend copies frames
# only on damage, and a new stream on a still screen would otherwise never see its first.
start sway env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -D damage=rerender -c "$CONF/sway.conf"
SWAY_PID=$LASTPID
export SWAYSOCK=$RUN/sway-ipc.$UID_N.$SWAY_PID.sock
wait_for "sway ($OUT up)" $SWAY_PID 15 sh -c "[ -S '$SWAYSOCK' ] && ${AS[*]} swaymsg -t get_outputs | grep -q '\"name\": \"$OUT\"'"
export WAYLAND_DISPLAY=$(wayland_socket)
wait_for "background painted" $SWAY_PID 15 pixel_is $((W / 4)) $((H / 4)) "255 0 0"
SB=$(cat "$LOG/swaybg.pids" 2>/dev/null || true); [ -n "$SB" ] && echo "$SB" >> "$PIDS"

if [ "${WLSTACK_XWAYLAND:-0}" = 1 ]; then
  wait_for "XWayland" $SWAY_PID 15 sh -c "[ -s '$LOG/xwayland-display' ] && DISPLAY=\$(cat '$LOG/xwayland-display') xdpyinfo"
fi

start_media

start permission-store /usr/libexec/xdg-permission-store --replace
wait_for "xdg-permission-store" $LASTPID 10 has_name org.freedesktop.impl.portal.PermissionStore
start_screencast_backend
if [ "${WLSTACK_PORTAL:-1}" = 1 ]; then
  # As the stack user the portal refuses root's calls ("Unable to open /proc/PID/root"),
  # so when root starts the stack the portal runs as root and serves both.
  ASU=("${AS[@]}"); AS=(); start xdp /usr/libexec/xdg-desktop-portal; AS=("${ASU[@]}")
  wait_for "xdg-desktop-portal" $LASTPID 10 sh -c "${AS[*]} timeout 3 gdbus call --session -d org.freedesktop.portal.Desktop \
    -o /org/freedesktop/portal/desktop -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.ScreenCast version"
fi

# What restart-pipewire.sh needs to start the media side again as this script did.
cat > "$STATE/stack-env.sh" <<EOF
export PATH=$PATH XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR HOME=$HOME XDG_CONFIG_HOME=$XDG_CONFIG_HOME
export XDG_CACHE_HOME=$XDG_CACHE_HOME XDG_DATA_HOME=$XDG_DATA_HOME XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY=$WAYLAND_DISPLAY SWAYSOCK=$SWAYSOCK
AS=(${AS[*]}) LOG=$LOG CONF=$CONF SHIM=$SHIM PIDS=$PIDS
EOF
cat > "$STATE/env.sh" <<EOF
export XDG_RUNTIME_DIR=$RUN
export WAYLAND_DISPLAY=$WAYLAND_DISPLAY
export DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
export SWAYSOCK=$SWAYSOCK
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export WLSTACK_AS="${AS[*]}"
EOF
[ -s "$LOG/xwayland-display" ] && echo "export XWAYLAND_DISPLAY=$(cat "$LOG/xwayland-display")" >> "$STATE/env.sh"
chmod 644 "$STATE/env.sh"
if [ -n "${WLSTACK_OWNER:-}" ]; then
  # Ends by itself once the stack has been stopped (the pids file is gone).
  nohup bash -c 'while kill -0 "$1" 2>/dev/null && [ -e "$2/pids" ]; do sleep 1; done
                 [ -e "$2/pids" ] && exec "$3" "$2"' guard "$WLSTACK_OWNER" "$STATE" "$HERE/stop-stack.sh" \
    </dev/null >/dev/null 2>&1 &
fi
ok=1
