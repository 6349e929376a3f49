#!/usr/bin/env bash
# Cross-builds podkit for 64-bit Windows (podkit.dll and the tests) with mingw-w64 and runs
# the tests under Wine, in build-windows/ with a Wine prefix of its own.
#   scripts/windows.sh             build, run every Windows test, zip the installed tree
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows

build=build-windows
jobs=${PODKIT_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPODKIT_WERROR=ON
cmake --build "$build" -j "$jobs"

export WINEPREFIX=$PWD/$build/wineprefix
stop_server() { wineserver -k 2>/dev/null || true; }
trap stop_server EXIT
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 120)
(cd "$build" && cpack -G ZIP >/dev/null && ls podkit-*-windows-x86_64.zip)
