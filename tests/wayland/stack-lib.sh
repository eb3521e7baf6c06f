# Steps that start-stack.sh and restart-pipewire.sh share. They expect AS (the command prefix
# that runs as the stack user), LOG, CONF, SHIM and PIDS to be set.

start() {  # start NAME CMD...: runs as the stack user, records "NAME PID"
  local name=$1; shift
  "${AS[@]}" "$@" > "$LOG/$name.log" 2>&1 < /dev/null &
  LASTPID=$!
  echo "$name $LASTPID" >> "$PIDS"
}
wait_for() {  # wait_for WHAT PID TIMEOUT_S CHECK-CMD...
  local what=$1 pid=$2 t=$(date +%s%N); local end=$((t + $3 * 1000000000)); shift 3
  while [ "$(date +%s%N)" -lt $end ]; do
    "$@" > /dev/null 2>&1 && return 0
    kill -0 "$pid" 2> /dev/null || { echo "$what: pid $pid exited early" >&2; tail -n 15 "$LOG"/*.log >&2; exit 1; }
    sleep 0.02
  done
  echo "$what: not ready in time" >&2; tail -n 15 "$LOG"/*.log >&2; exit 1
}
u() { "${AS[@]}" timeout 3 "$@"; }
has_name() { u gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
               -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true; }

# PipeWire with its session manager, then the portal's screen-cast backend, which holds a
# connection to PipeWire and so comes after it.
start_media() {
  start pipewire pipewire
  wait_for "pipewire" $LASTPID 10 u pw-cli info 0
  start wireplumber wireplumber
  wait_for "wireplumber" $LASTPID 15 sh -c "${AS[*]} timeout 3 pw-cli ls Metadata | grep -q 'metadata.name = \"default\"'"
}
start_screencast_backend() {
  start xdpw env LD_PRELOAD="$SHIM" /usr/libexec/xdg-desktop-portal-wlr -c "$CONF/xdpw.conf" -l INFO
  wait_for "xdg-desktop-portal-wlr" $LASTPID 10 has_name org.freedesktop.impl.portal.desktop.wlr
}
