#!/usr/bin/env bash
# Builds podkit and runs it on the bundled demo archive.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPODKIT_BUILD_TESTS=OFF -DPODKIT_BUILD_BENCH=OFF \
    -DPODKIT_BUILD_STUDIO=OFF
cmake --build build -j "$(nproc)"

podkit=build/tools/podkit
mkdir -p out
"$podkit" demo --force out/demo.pod
"$podkit" info out/demo.pod
"$podkit" ls out/demo.pod

# Play the demo sound. SDL_AUDIODRIVER, when set, chooses the audio driver; without it, where
# no audio device can be opened, the chime plays silently through SDL's dummy driver.
chime='SOUND\CHIME.WAV'
if [ -n "${SDL_AUDIODRIVER:-}" ]; then
    "$podkit" play out/demo.pod "$chime"
elif ! "$podkit" play out/demo.pod "$chime" 2>/dev/null; then
    echo "no audio device here: playing $chime silently (SDL_AUDIODRIVER=dummy)"
    SDL_AUDIODRIVER=dummy "$podkit" play out/demo.pod "$chime"
fi

# Replace an entry, look at its history, take it out, and undo the replacement.
printf 'This readme was replaced by scripts/demo.sh.\r\n' > out/readme-new.txt
"$podkit" replace out/demo.pod 'TEXT\README.TXT' out/readme-new.txt
"$podkit" history out/demo.pod
"$podkit" extract --force out/demo.pod 'TEXT\README.TXT' -o out/extracted
"$podkit" restore out/demo.pod 'TEXT\README.TXT'
"$podkit" history out/demo.pod

# A contact sheet of every raw picture in the demo archive.
"$podkit" sheet --force out/demo.pod -o out/sheet.png
