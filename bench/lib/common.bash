# shellcheck shell=bash
# Shared steps of the benchmark scripts, sourced from the repository's top folder once a
# script has built what it runs: a work folder ($work), the background processes it starts
# (their PIDs in $pids), all ended by PID and the folder removed at exit, a free port and a
# wait for a server to listen. Everything stays on 127.0.0.1.

work="$(mktemp -d)"
pids=()
cleanup_steps=()

# on_cleanup COMMAND [ARGS...]: a step of the script's own for the exit, run once the
# background processes have ended and before the work folder goes; its failure does not
# keep the folder.
on_cleanup() {
    local step
    printf -v step '%q ' "$@"
    cleanup_steps+=("$step")
}

cleanup() {
    local pid step
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# stop_background PID: ends one of $pids before the exit and forgets it, so that the exit
# signals no PID the system may have given to another process since.
stop_background() {
    local pid kept=()
    kill "$1"
    wait "$1" 2>/dev/null || true
    for pid in "${pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    pids=("${kept[@]}")
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# wait_listening PORT: waits up to 10 s for a server to accept connections there, or ends
# the script.
wait_listening() {
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "$(basename "$0" .sh): nothing listens on port $1" >&2
    exit 1
}
