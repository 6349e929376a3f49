#!/usr/bin/env bash
# Runs the desktop editor on a virtual X display through Qt's xcb plugin, the path a real
# desktop takes: opens the demo archive, selects a picture, writes a picture of the window and
# checks it. Build the editor first (scripts/test.sh).
#   scripts/studio_xvfb.sh [BUILD_DIR] [OUT.png]     default build-test/, a temporary file
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
studio=$build/studio/podkit-studio
podkit=$build/tools/podkit
[ -x "$studio" ] || { echo "scripts/studio_xvfb.sh: build the editor first (scripts/test.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${2:-$work/window.png}
"$podkit" demo --force "$work/demo.pod" >/dev/null

QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a -s "-screen 0 1280x800x24" \
    "$studio" "$work/demo.pod" --select 'ART\SKY.RAW' --grab "$out"

size=$(identify -format '%w %h' "$out")
read -r width height <<<"$size"
if [ "$width" -lt 800 ] || [ "$height" -lt 500 ]; then
    echo "scripts/studio_xvfb.sh: the window picture is only $width x $height" >&2
    exit 1
fi
echo "podkit-studio on xcb: window picture of $width x $height pixels"
