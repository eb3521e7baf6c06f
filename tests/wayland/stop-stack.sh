#!/bin/bash
# Stops exactly what start-stack.sh started: the PIDs in STATE/pids (and the swaybg PIDs its
# wrapper logged), newest first, TERM then, after 5 s, KILL. A PID whose command line is no
# longer the recorded program (a reused PID) is left alone.
# Usage: stop-stack.sh STATE_DIR
set -u
STATE=$(cd "${1:?usage: stop-stack.sh STATE_DIR}" 2> /dev/null && pwd) || exit 0
PIDS=$STATE/pids
[ -f "$PIDS" ] || exit 0

program_of() {  # recorded name -> program name expected in /proc/PID/cmdline
  case $1 in
    dbus) echo dbus-daemon;; permission-store) echo xdg-permission-store;;
    xdpw) echo xdg-desktop-portal-wlr;; xdp) echo xdg-desktop-portal;; *) echo "$1";;
  esac
}
alive() {  # running and not a zombie waiting for its reaper
  [ -r "/proc/$1/stat" ] && [ "$(sed 's/^.*) //' "/proc/$1/stat" | cut -c1)" != Z ]
}

cat "$PIDS" "$STATE/log/swaybg.pids" 2> /dev/null | awk 'NF == 2 && !seen[$2]++' | tac |
while read -r name pid; do
  alive "$pid" || continue
  cmd=$(tr '\0' ' ' < "/proc/$pid/cmdline")
  first=${cmd%% *}
  [ "${first##*/}" = "$(program_of "$name")" ] || { echo "  $name ($pid): now '$cmd', not ours, left alone" >&2; continue; }
  kill -TERM "$pid"
  for _ in $(seq 100); do alive "$pid" || break; sleep 0.05; done
  alive "$pid" && { kill -KILL "$pid"; echo "  $name ($pid): killed after 5 s" >&2; }
done
rm -f "$PIDS"
exit 0
