#!/bin/sh
# Starts Vantelo from the user's own folder.
#
# The program serves the folder its file lies in and keeps its settings there, and the
# installed copy lies in a folder that is neither the user's nor writable. So each user
# runs a copy of it in ${XDG_DATA_HOME:-~/.local/share}/vantelo/, refreshed whenever
# the installed program differs (after an upgrade); settings and published files there
# are kept. Where that folder does not let programs run (a home mounted noexec), the
# installed program runs instead and is told to serve that folder.
set -eu

me=vantelo
installed=$(dirname "$(readlink -f "$0")")/../lib/vantelo/vantelo

# A failure is told on standard error; started from the desktop menu, nobody reads that, so
# with a display and no terminal the program shows it in its error box as well.
fail() {
    echo "$me: $*" >&2
    if [ -x "$installed" ] && ! [ -t 2 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        "$installed" --show-error "Vantelo cannot start: $*" >/dev/null 2>&1 || :
    fi
    exit 1
}

# why OUTPUT: the reason at the end of a command's complaint ("...: Read-only file system").
why() {
    printf '%s' "${1##*: }"
}

[ -f "$installed" ] || fail "the program file $installed is missing; reinstall vantelo"

# XDG base directories: a relative XDG_DATA_HOME is to be ignored.
case "${XDG_DATA_HOME:-}" in
    /*) data_home=$XDG_DATA_HOME ;;
    *)
        [ -n "${HOME:-}" ] || fail "HOME is not set, so there is no folder to run from"
        data_home=$HOME/.local/share
        ;;
esac
folder=$data_home/vantelo
copy=$folder/vantelo

out=$(mkdir -p "$folder" 2>&1) || fail "cannot make the folder $folder: $(why "$out")"

# A link would make the program serve the folder it points into, so only a plain file
# of the same bytes is kept.
if [ -L "$copy" ] || ! [ -f "$copy" ] || ! cmp -s "$installed" "$copy"; then
    # Copied beside it and renamed over it: a copy that is running (another window of an
    # older version) is never written into, and an interrupted copy is never started.
    staged=$folder/.vantelo.$$
    trap 'rm -f "$staged"' EXIT
    trap 'exit 1' HUP INT TERM
    out=$(cp "$installed" "$staged" 2>&1) || fail "cannot copy the program into $folder: $(why "$out")"
    chmod u+rwx "$staged"
    out=$(mv -f -T "$staged" "$copy" 2>&1) || fail "cannot replace $copy: $(why "$out")"
    trap - EXIT HUP INT TERM
fi

cd "$folder"
# The copy is executable unless its file system forbids running programs.
[ -x "$copy" ] && exec "$copy" "$@"
exec "$installed" --folder "$folder" "$@"
