# cpack of this build makes the portable archive (one folder vantelo-<version>/, with the
# licence) and a Debian package that lintian finds no error in, with the project as its
# maintainer and a machine-readable copyright file; unpacked, the package's launcher makes
# the user's folder, copies the program there when it is missing or differs, and starts
# that copy there. On a home mounted noexec it runs the installed program for that folder
# instead; a read-only folder it reports in an error box to a start without a terminal.
source "$(dirname "$0")/../e2e/lib/common.bash"
BUILD=${2:?usage: $0 path/to/vantelo build-folder}
VERSION=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$VERSION" ] || fail "no version in $BUILD/CPackConfig.cmake"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || fail "$tool missing: run scripts/setup.sh test"
done

PKG=$WORK/pkg
cpack --config "$BUILD/CPackConfig.cmake" -G "TGZ;DEB" -B "$PKG" >"$WORK/cpack.log" 2>&1 \
    || fail "cpack failed: $(tail -20 "$WORK/cpack.log")"
ARCHIVE=$PKG/vantelo-$VERSION.tar.gz
DEB=$(ls "$PKG"/vantelo_"$VERSION"_*.deb)

# The archive: everything inside one folder, the program runnable from it.
tops=$(tar -tzf "$ARCHIVE" | cut -d/ -f1 | sort -u)
[ "$tops" = "vantelo-$VERSION" ] || fail "archive top folders: $tops"
tar -tvzf "$ARCHIVE" "vantelo-$VERSION/vantelo" | grep -q '^-rwx' || fail "archive's program is not executable"
tar -tzf "$ARCHIVE" "vantelo-$VERSION/LICENSE" >/dev/null 2>&1 || fail "the archive carries no LICENSE"

# The package: its fields, and lintian's verdict.
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = vantelo ] || fail "package name $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "package version $(field Version)"
for dependency in fonts-liberation2 libqt6widgets6 libjpeg62-turbo libhttp-parser2.9 libpipewire-0.3-0 libqrencode4; do
    field Depends | tr ',' '\n' | grep -q "^ *$dependency\b" || fail "no dependency on $dependency: $(field Depends)"
done
[ "$(field Recommends)" = "qt6-wayland, xdg-desktop-portal" ] || fail "package recommends: $(field Recommends)"
[ "$(field Maintainer)" = "The Vantelo developers <developers@vantelo.invalid>" ] || fail "package maintainer: $(field Maintainer)"
lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1 || fail "lintian: $(cat "$WORK/lintian.log")"

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
LAUNCHER=$ROOT/usr/bin/vantelo
PROGRAM=$ROOT/usr/lib/vantelo/vantelo
{ [ -x "$LAUNCHER" ] && [ -x "$PROGRAM" ]; } || fail "launcher or program missing from the package"
desktop-file-validate "$ROOT/usr/share/applications/vantelo.desktop" || fail "desktop entry does not validate"
grep -qx 'StartupNotify=true' "$ROOT/usr/share/applications/vantelo.desktop" || fail "the desktop entry announces no start-up"
COPYRIGHT=$ROOT/usr/share/doc/vantelo/copyright
head -1 "$COPYRIGHT" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not machine-readable"
grep -qx 'License: Expat' "$COPYRIGHT" || fail "the copyright file names no MIT (Expat) licence"

# launch HOME XDG_DATA_HOME: runs the launcher without a display, so the program it starts
# ends at once with Qt's complaint (and asks nothing of the network); output in $WORK/launch.log.
launch() {
    local settings=(-u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u HOME QT_QPA_PLATFORM=xcb) status=0
    [ -n "$1" ] && settings+=(HOME="$1")
    [ -n "$2" ] && settings+=(XDG_DATA_HOME="$2")
    (cd "$WORK" && exec env "${settings[@]}" "$LAUNCHER") >"$WORK/launch.log" 2>&1 || status=$?
    echo "$status"
}
started() { grep -q 'could not connect to display' "$WORK/launch.log"; }
same_program() { [ -f "$1" ] && [ ! -L "$1" ] && [ -x "$1" ] && cmp -s "$PROGRAM" "$1"; }

# Each row: name | home | XDG_DATA_HOME | set-up before the start | where the copy must be,
# or the launcher's error text when it must refuse.
rows=(
    "fresh home|h1|||h1/.local/share/vantelo"
    "absolute data home|h2|@/data2||data2/vantelo"
    "relative data home ignored|h3|rel/data||h3/.local/share/vantelo"
    "changed program replaced|h4||old_copy h4/.local/share/vantelo|h4/.local/share/vantelo"
    "link replaced by a file|h5||link_copy h5/.local/share/vantelo|h5/.local/share/vantelo"
    "folder cannot be made|h6||file_in_the_way h6/.local|!cannot make the folder"
    "copy place is a folder|h7||folder_in_the_way h7/.local/share/vantelo|!cannot replace"
    "no home at all||||!HOME is not set"
)
old_copy() { mkdir -p "$WORK/$1"; printf 'old' >"$WORK/$1/vantelo"; printf '[Settings]\r\nPort=9\r\n' >"$WORK/$1/vantelo.ini"; }
link_copy() { mkdir -p "$WORK/$1"; ln -s "$PROGRAM" "$WORK/$1/vantelo"; }
file_in_the_way() { mkdir -p "$(dirname "$WORK/$1")"; echo x >"$WORK/$1"; }
folder_in_the_way() { mkdir -p "$WORK/$1/vantelo/inside"; }

for row in "${rows[@]}"; do
    IFS='|' read -r name home data setup expect <<<"$row"
    [ -n "$setup" ] && $setup
    [ -n "$data" ] && [ "${data#@}" != "$data" ] && data=$WORK${data#@}
    status=$(launch "${home:+$WORK/$home}" "$data")
    if [ "${expect#!}" != "$expect" ]; then
        [ "$status" = 1 ] || fail "$name: launcher status $status: $(cat "$WORK/launch.log")"
        grep -q "${expect#!}" "$WORK/launch.log" || fail "$name: $(cat "$WORK/launch.log")"
        started && fail "$name: the program was started"
    else
        started || fail "$name: the program was not started: $(cat "$WORK/launch.log")"
        same_program "$WORK/$expect/vantelo" || fail "$name: no copy of the program in $expect"
        [ -z "$(find "$WORK/$expect" -name '.vantelo.[0-9]*')" ] || fail "$name: staged copy left behind"
    fi
done
[ ! -e "$WORK/rel" ] || fail "a relative XDG_DATA_HOME was used"
grep -q '^Port=9' "$WORK/h4/.local/share/vantelo/vantelo.ini" || fail "settings lost when the copy was replaced"

# A real start under a display from a prepared user folder, then a second start that
# reuses the copy the first one made.
USER_HOME=$WORK/presenter
APP_DIR=$USER_HOME/.local/share/vantelo
mkdir -p "$APP_DIR"
start_display 800x600x24
start_echo
PORT=$(free_port)
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
# start_launcher [PROGRAM]: starts the launcher as from the menu and checks that it runs
# PROGRAM (by default the user's copy) in the user's folder, which it serves.
start_launcher() {
    (cd "$WORK" && exec env -u XDG_DATA_HOME HOME="$USER_HOME" QT_QPA_PLATFORM=xcb "$LAUNCHER" >"$WORK/app.log" 2>&1) &
    APP_PID=$!
    PIDS+=("$APP_PID")
    wait_for "main window" 30 xdotool search --onlyvisible --name '^Vantelo'
    wait_for "viewer page" 20 answers "$PORT" / 200
    [ "$(readlink "/proc/$APP_PID/exe")" = "${1:-$APP_DIR/vantelo}" ] || fail "running $(readlink "/proc/$APP_PID/exe")"
    [ "$(readlink "/proc/$APP_PID/cwd")" = "$APP_DIR" ] || fail "running in $(readlink "/proc/$APP_PID/cwd")"
    [ -s "$APP_DIR/slide.jpg" ] || fail "nothing published in the user's folder"
}
start_launcher
stop_app
first=$(stat -c '%i %Y' "$APP_DIR/vantelo")
grep -q '^Top=' "$APP_DIR/vantelo.ini" || fail "settings not written in the user's folder"
start_launcher
stop_app
[ "$(stat -c '%i %Y' "$APP_DIR/vantelo")" = "$first" ] || fail "the second start copied the program again"

# A home mounted noexec and a data folder mounted read-only are file systems of their own,
# which only the superuser may mount here; elsewhere these rows are skipped.
MOUNTS=()
unmount_all() {
    local mount
    for mount in "${MOUNTS[@]}"; do umount -l "$mount" 2>/dev/null || true; done
}
trap 'status=$?; unmount_all; (exit $status); cleanup' EXIT
mount_tmpfs() {
    mkdir -p "$2"
    mount -t tmpfs -o "$1,size=64m,mode=755" vantelo-test "$2" 2>/dev/null || return 1
    MOUNTS+=("$2")
}
if ! mount_tmpfs noexec "$WORK/noexec_home"; then
    echo "debian_package: passed; noexec home and read-only folder SKIPPED: mounting is not allowed here"
    exit 0
fi

# The copy cannot run from a noexec home: the installed program serves the same folder.
USER_HOME=$WORK/noexec_home
APP_DIR=$USER_HOME/.local/share/vantelo
mkdir -p "$APP_DIR"
write_settings "DNShost=127.0.0.1:$ECHO_PORT" "Port=$PORT" "SendScreen=1" "Refresh=1"
start_launcher "$(readlink -f "$PROGRAM")"
stop_app
grep -q '^Top=' "$APP_DIR/vantelo.ini" || fail "noexec home: settings not written in the user's folder"
[ ! -e "$APP_DIR/default.htm" ] || fail "noexec home: default.htm left behind"

# A read-only folder without the program: the launcher's complaint, in a box as well.
USER_HOME=$WORK/ro_home
mkdir -p "$USER_HOME/.local/share/vantelo"
mount_tmpfs ro "$USER_HOME/.local/share/vantelo" || fail "a read-only file system could not be mounted"
(cd "$WORK" && exec env -u XDG_DATA_HOME HOME="$USER_HOME" QT_QPA_PLATFORM=xcb "$LAUNCHER" >"$WORK/launch.log" 2>&1) &
LAUNCHER_PID=$!
PIDS+=("$LAUNCHER_PID")
wait_for "the launcher's error box" 30 xdotool search --onlyvisible --name '^Vantelo$'
xdotool key --window "$(xdotool search --onlyvisible --name '^Vantelo$' | head -1)" Return
status=0
wait "$LAUNCHER_PID" || status=$?
[ "$status" = 1 ] || fail "read-only folder: launcher status $status: $(cat "$WORK/launch.log")"
grep -q "cannot copy the program into $USER_HOME/.local/share/vantelo: Read-only file system" "$WORK/launch.log" \
    || fail "read-only folder: $(cat "$WORK/launch.log")"
echo "debian_package: passed"
