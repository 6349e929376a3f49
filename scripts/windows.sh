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
# A Wine process now and then fails to start (seen about once in ten full runs, in well under a
# second with no output); a failing test gets one more run before it counts.
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 120 --repeat until-pass:2)
(cd "$build" && cpack -G ZIP >/dev/null && ls podkit-*-windows-x86_64.zip)
