# `cmake --install` of this build lays out the system tree and the portable folder with
# exactly their files, the icons at their sizes and a valid desktop entry; the installed
# portable program runs from its folder, serves it and ends cleanly on SIGTERM.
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
PORTABLE=$WORK/vantelo-$VERSION
cmake --install "$BUILD" --prefix "$SYSTEM" >/dev/null || fail "system install failed"
cmake --install "$BUILD" --component portable --prefix "$PORTABLE" >/dev/null || fail "portable install failed"

# shellcheck disable=SC2046
expect_tree "$SYSTEM" bin/vantelo lib/vantelo/vantelo share/applications/vantelo.desktop \
    share/man/man1/vantelo.1.gz share/doc/vantelo/copyright share/doc/vantelo/changelog.gz \
    $(icons share/icons/hicolor)
# shellcheck disable=SC2046
expect_tree "$PORTABLE" vantelo vantelo.desktop README $(icons icons/hicolor)
expect_icons "$SYSTEM/share/icons/hicolor"
expect_icons "$PORTABLE/icons/hicolor"
for program in "$SYSTEM/bin/vantelo" "$SYSTEM/lib/vantelo/vantelo" "$PORTABLE/vantelo"; do
    [ -x "$program" ] || fail "$program is not executable"
done
cmp -s "$SYSTEM/share/applications/vantelo.desktop" "$PORTABLE/vantelo.desktop" || fail "desktop entries differ"
grep -q "^Vantelo $VERSION\$" "$PORTABLE/README" || fail "README does not name version $VERSION"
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
echo "install_tree: passed"
