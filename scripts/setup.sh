#!/usr/bin/env bash
# Installs the Debian 12 packages that Vantelo needs: "run" for building and running,
# "test" adds what the tests use, "bench" what the benchmarks compare against, "package"
# what makes and checks the packages, "docs" what makes the README's screenshots.
set -euo pipefail

run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
              libjpeg62-turbo-dev libhttp-parser-dev fonts-dejavu-core fonts-liberation2
              libpipewire-0.3-dev libxcb1-dev libxcb-randr0-dev libxcb-damage0-dev qt6-wayland libqrencode-dev)
package_packages=(dpkg-dev file lintian desktop-file-utils)
test_packages=(ccache xvfb xdotool x11-utils clang libfuzzer-14-dev curl python3 libjpeg-turbo-progs
               dbus-daemon libglib2.0-bin sway swaybg grim pipewire pipewire-bin wireplumber
               xdg-desktop-portal xdg-desktop-portal-wlr python3-pil gcc fontconfig
               chromium firefox-esr imagemagick iproute2 util-linux zbar-tools
               xserver-xorg-video-dummy x11-xserver-utils evilwm xwayland
               "${package_packages[@]}")
bench_packages=(libbenchmark-dev wrk nginx-light libnginx-mod-nchan libvips-tools imagemagick hyperfine linux-perf ffmpeg)
docs_packages=(chromium imagemagick)

packages=("${run_packages[@]}")
for profile in "$@"; do
    case "$profile" in
        run) ;;
        test) packages+=("${test_packages[@]}") ;;
        bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
        package) packages+=("${package_packages[@]}") ;;
        docs) packages+=("${test_packages[@]}" "${docs_packages[@]}") ;;
        *) echo "setup.sh: unknown profile '$profile'" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
