#!/usr/bin/env bash
# Installs the Debian 12 packages that Vantelo needs: "run" for building and running,
# "test" adds what the tests use, "bench" what the benchmarks compare against.
set -euo pipefail

run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
              libjpeg62-turbo-dev libhttp-parser-dev fonts-dejavu-core)
test_packages=(xvfb xauth xdotool x11-utils clang libfuzzer-14-dev curl python3 libjpeg-turbo-progs
               util-linux)
bench_packages=(libbenchmark-dev wrk nginx-light libvips-tools imagemagick hyperfine linux-perf)

packages=("${run_packages[@]}")
for profile in "$@"; do
    case "$profile" in
        run) ;;
        test) packages+=("${test_packages[@]}") ;;
        bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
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
