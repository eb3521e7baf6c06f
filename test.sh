#!/usr/bin/env bash
# Sets up, builds Vantelo with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh test
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTELO_SANITIZE=ON -DVANTELO_FUZZ=ON
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure --timeout 300 -j2
