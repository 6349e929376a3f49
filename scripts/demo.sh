#!/usr/bin/env bash
# Builds podkit and runs it on the bundled demo archive.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPODKIT_BUILD_TESTS=OFF -DPODKIT_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)"

podkit=build/tools/podkit
mkdir -p out
"$podkit" demo --force out/demo.pod
"$podkit" info out/demo.pod
"$podkit" ls out/demo.pod
