#!/usr/bin/env bash
# Sets up, builds an optimised Vantelo with Debian's hardening flags and makes the
# packages: build/package/vantelo-<version>.tar.gz (the portable folder) and
# build/package/vantelo_<version>_<arch>.deb, which lintian then checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=None -DVANTELO_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build/package -j2
(cd build/package && cpack -B "$PWD")
rm -rf build/package/_CPack_Packages
lintian --fail-on error build/package/vantelo_*.deb
ls -l build/package/vantelo-*.tar.gz build/package/vantelo_*.deb
