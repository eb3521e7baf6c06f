#!/usr/bin/env bash
# Sets up, builds Vantelo with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, then builds the fuzz harnesses with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh test
# The compiler cache: a later run on the same machine, from this folder or another clone,
# compiles only what changed.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTELO_SANITIZE=ON "${cache[@]}"
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure --timeout 300 -j2
# The fuzz harnesses as libFuzzer programs (clang, a folder of their own), each fuzzing for
# a few seconds from its seeds.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DVANTELO_SANITIZE=ON -DVANTELO_TESTS=OFF -DVANTELO_FUZZ=ON "${cache[@]}"
cmake --build build/fuzz -j2 --target fuzzers
ctest --test-dir build/fuzz --output-on-failure --timeout 300 -j2
