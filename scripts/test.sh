#!/usr/bin/env bash
# Builds podkit with warnings as errors and runs every test.
#   scripts/test.sh              the normal build, in build-test/
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test bench studio python

build=build-test
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPODKIT_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
    build=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DPODKIT_WERROR=ON -DPODKIT_SANITIZE=ON -DPODKIT_BUILD_BENCH=OFF)
fi
jobs=${PODKIT_JOBS:-$(nproc)}
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j "$jobs"
cd "$build"
# No audio device is needed: the sound tests choose SDL's dummy and disk drivers themselves.
ctest --output-on-failure -j "$jobs"
