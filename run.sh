#!/usr/bin/env bash
# Sets up, builds an optimised Vantelo and starts it from its own folder dist/, which is
# the folder it serves and where its settings file vantelo.ini lives.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_TESTS=OFF
cmake --build build/release --target vantelo
mkdir -p dist
cp build/release/vantelo dist/vantelo.new && mv dist/vantelo.new dist/vantelo
exec dist/vantelo "$@"
