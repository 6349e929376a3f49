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

# Replace an entry, look at its history, take it out, and undo the replacement.
printf 'This readme was replaced by scripts/demo.sh.\r\n' > out/readme-new.txt
"$podkit" replace out/demo.pod 'TEXT\README.TXT' out/readme-new.txt
"$podkit" history out/demo.pod
"$podkit" extract --force out/demo.pod 'TEXT\README.TXT' -o out/extracted
"$podkit" restore out/demo.pod 'TEXT\README.TXT'
"$podkit" history out/demo.pod
