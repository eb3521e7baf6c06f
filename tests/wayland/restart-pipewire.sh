#!/bin/bash
# Ends PipeWire, its session manager and the portal's screen-cast backend of a stack that
# start-stack.sh started, as a crash would, and starts them again as a desktop's service
# manager does. (xdg-desktop-portal-wlr 0.7 does not reconnect to a new PipeWire by itself.)
# Usage: restart-pipewire.sh STATE_DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
STATE=$(cd "${1:?usage: restart-pipewire.sh STATE_DIR}" && pwd)
source "$STATE/stack-env.sh"
source "$HERE/stack-lib.sh"

alive() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/^.*) //' "/proc/$1/stat" | cut -c1)" != Z ]; }
for name in xdpw wireplumber pipewire; do
  for pid in $(awk -v n=$name '$1 == n { print $2 }' "$PIDS"); do
    alive "$pid" || continue
    kill -KILL "$pid"
    for _ in $(seq 100); do alive "$pid" || break; sleep 0.02; done
  done
done
start_media
start_screencast_backend
