# `cmake --install` of this build lays out the system tree and the portable folder with
# exactly their files, the icons at their sizes and a valid desktop entry; the installed
# portable program runs from its folder, serves it and ends cleanly on SIGTERM, and the
# README's recipe puts it in the desktop menu also from a folder whose name has spaces and
# other signs.
source "$(dirname "$0")/../e2e/lib/common.bash"
BUILD=${2:?usage: $0 path/to/vantelo build-folder}
VERSION=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$VERSION" ] || fail "no version in $BUILD/CPackConfig.cmake"
ICON_SIZES="16 24 32 48 64 128 256"

# png_size FILE: prints WIDTHxHEIGHT from the PNG header.
png_size() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$1"
}

# expect_tree ROOT FILE...: ROOT holds exactly these files (and the folders leading to them).
expect_tree() {
    local root=$1
    shift
    local expected actual
    expected=$(printf '%s\n' "$@" | sort)
    actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    [ "$expected" = "$actual" ] || fail "files under $root:
$(diff <(echo "$expected") <(echo "$actual"))"
}

expect_icons() {
    local root=$1 size
    for size in $ICON_SIZES; do
        [ "$(png_size "$root/${size}x$size/apps/vantelo.png")" = "${size}x$size" ] \
            || fail "icon $root/${size}x$size is $(png_size "$root/${size}x$size/apps/vantelo.png")"
    done
}

icons() {
    local size
    for size in $ICON_SIZES; do echo "$1/${size}x$size/apps/vantelo.png"; done
}

SYSTEM=$WORK/usr
PORTABLE="$WORK/Jo's talks & more/vantelo-$VERSION"
cmake --install "$BUILD" --prefix "$SYSTEM" >/dev/null || fail "system install failed"
cmake --install "$BUILD" --component portable --prefix "$PORTABLE" >/dev/null || fail "portable install failed"

# shellcheck disable=SC2046
expect_tree "$SYSTEM" bin/vantelo lib/vantelo/vantelo share/applications/vantelo.desktop \
    share/man/man1/vantelo.1.gz share/doc/vantelo/copyright share/doc/vantelo/changelog.gz \
    $(icons share/icons/hicolor)
# shellcheck disable=SC2046
expect_tree "$PORTABLE" vantelo vantelo.desktop README LICENSE $(icons icons/hicolor)
expect_icons "$SYSTEM/share/icons/hicolor"
expect_icons "$PORTABLE/icons/hicolor"
for program in "$SYSTEM/bin/vantelo" "$SYSTEM/lib/vantelo/vantelo" "$PORTABLE/vantelo"; do
    [ -x "$program" ] || fail "$program is not executable"
done
cmp -s "$SYSTEM/share/applications/vantelo.desktop" "$PORTABLE/vantelo.desktop" || fail "desktop entries differ"
grep -q "^Vantelo $VERSION\$" "$PORTABLE/README" || fail "README does not name version $VERSION"
grep -q '^Copyright (c) 2026 The Vantelo developers$' "$PORTABLE/LICENSE" || fail "LICENSE names no copyright holder"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$PORTABLE/vantelo" --version | head -1)
[ "$version" = "vantelo $VERSION" ] || fail "the installed program says it is '$version'"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate missing: run scripts/setup.sh test"
desktop-file-validate "$PORTABLE/vantelo.desktop" || fail "desktop entry does not validate"

# The portable program, started where it was installed, serves that folder.
APP_DIR=$PORTABLE
start_display 800x600x24
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
start_app
wait_for "viewer page" 20 answers "$PORT" / 200
[ -s "$PORTABLE/slide.jpg" ] || fail "no slide.jpg in the installed folder"
curl -s "http://127.0.0.1:$PORT/README" | grep -q "^Vantelo $VERSION" || fail "the installed folder's README is not served"
stop_app
[ ! -e "$PORTABLE/default.htm" ] || fail "default.htm left behind"
grep -q '^Top=' "$PORTABLE/vantelo.ini" || fail "settings not written beside the installed program"

# The README's recipe for the desktop menu, run as it stands from the folder; the entry it
# writes starts the program there.
MENU_HOME=$WORK/menu_home
mkdir -p "$MENU_HOME"
recipe=$(awk '/^To add Vantelo to the desktop menu/ { on = 1; next }
              on && /^    / { print substr($0, 5); seen = 1; next }
              on && seen && !/^$/ { exit }' "$PORTABLE/README")
[ -n "$recipe" ] || fail "no recipe for the desktop menu in the README"
(cd "$PORTABLE" && HOME=$MENU_HOME bash -eu -c "$recipe") || fail "the README's recipe failed"
ENTRY=$MENU_HOME/.local/share/applications/vantelo.desktop
desktop-file-validate "$ENTRY" || fail "the recipe's desktop entry does not validate"
[ -s "$MENU_HOME/.local/share/icons/hicolor/48x48/apps/vantelo.png" ] || fail "the recipe put no icons in place"
env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent HOME="$MENU_HOME" gio launch "$ENTRY" >"$WORK/app.log" 2>&1 \
    || fail "the menu entry did not start: $(cat "$WORK/app.log")"
wait_for "main window from the menu entry" 30 xdotool search --onlyvisible --name '^Vantelo'
APP_PID=$(xdotool search --onlyvisible --name '^Vantelo' getwindowpid | head -1)
PIDS+=("$APP_PID")
[ "$(readlink "/proc/$APP_PID/exe")" = "$PORTABLE/vantelo" ] || fail "the menu entry runs $(readlink "/proc/$APP_PID/exe")"
wait_for "viewer page of the menu's start" 20 answers "$PORT" / 200
kill -TERM "$APP_PID"
wait_for "the menu's start to end" 20 bash -c "! kill -0 $APP_PID"
echo "install_tree: passed"
