#!/bin/sh
# Starts Vantelo from the user's own folder.
#
# The program serves the folder its file lies in and keeps its settings there, and the
# installed copy lies in a folder that is neither the user's nor writable. So each user
# runs a copy of it in ${XDG_DATA_HOME:-~/.local/share}/vantelo/, refreshed whenever
# the installed program differs (after an upgrade); settings and published files there
# are kept.
set -eu

me=vantelo
fail() {
    echo "$me: $*" >&2
    exit 1
}

installed=$(dirname "$(readlink -f "$0")")/../lib/vantelo/vantelo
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

mkdir -p "$folder" || fail "cannot make the folder $folder"

# A link would make the program serve the folder it points into, so only a plain file
# of the same bytes is kept.
if [ -L "$copy" ] || ! [ -f "$copy" ] || ! cmp -s "$installed" "$copy"; then
    # Copied beside it and renamed over it: a copy that is running (another window of an
    # older version) is never written into, and an interrupted copy is never started.
    staged=$folder/.vantelo.$$
    trap 'rm -f "$staged"' EXIT
    trap 'exit 1' HUP INT TERM
    cp "$installed" "$staged" || fail "cannot copy the program into $folder"
    chmod u+rwx "$staged"
    mv -f -T "$staged" "$copy" || fail "cannot replace $copy"
    trap - EXIT HUP INT TERM
fi

cd "$folder"
exec "$copy" "$@"
