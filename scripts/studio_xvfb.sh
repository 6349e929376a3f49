#!/usr/bin/env bash
# Runs the desktop editor on a virtual X display through Qt's xcb plugin, the path a real
# desktop takes: opens the demo archive and writes a picture of the window with a picture, a
# text and a sound selected on a 1366 x 768 screen, and with the picture selected on an
# 800 x 600 screen and on 1366 x 768 at a scale of 2; each window must fit its screen. Build the
# editor first (scripts/test.sh).
#   scripts/studio_xvfb.sh [BUILD_DIR] [OUT_DIR]     default build-test/, a temporary folder
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
studio=$build/studio/podkit-studio
podkit=$build/tools/podkit
[ -x "$studio" ] || { echo "scripts/studio_xvfb.sh: build the editor first (scripts/test.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${2:-$work}
mkdir -p "$out"
"$podkit" demo --force "$work/demo.pod" >/dev/null

# grab NAME SCREEN_WIDTH SCREEN_HEIGHT SCALE ENTRY
grab() {
    local name=$1 screen_width=$2 screen_height=$3 scale=$4 entry=$5 width height
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale timeout 60 \
        xvfb-run -a -s "-screen 0 ${screen_width}x${screen_height}x24" \
        "$studio" "$work/demo.pod" --select "$entry" --grab "$out/$name.png"
    read -r width height <<<"$(identify -format '%w %h' "$out/$name.png")"
    if [ "$width" -gt "$screen_width" ] || [ "$height" -gt "$screen_height" ] ||
        [ "$width" -lt $((screen_width / 2)) ] || [ "$height" -lt $((screen_height / 2)) ]; then
        echo "scripts/studio_xvfb.sh: $name: a window of $width x $height on a screen of" \
            "$screen_width x $screen_height" >&2
        exit 1
    fi
    echo "podkit-studio on xcb: $name ($entry): window picture of $width x $height pixels" \
        "on $screen_width x $screen_height at scale $scale"
}

grab picture 1366 768 1 'ART\SKY.RAW'
grab text 1366 768 1 'TEXT\README.TXT'
grab sound 1366 768 1 'SOUND\CHIME.WAV'
grab small 800 600 1 'ART\TITLE.RAW'
grab scaled 1366 768 2 'ART\TITLE.RAW'
