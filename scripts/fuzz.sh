#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time from its seeds.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default 60 s for each of the seven targets
# A crash, leak or failed check stops the run with a non-zero status; the input that caused it
# is left in build-fuzz/findings/. Seeds come from fuzz/make_seeds, ImageMagick (when there) and
# the regression inputs in fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build fuzz
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(archive bmp_import edit picture_read survey text_paths tool_readers)

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPODKIT_FUZZ=ON -DPODKIT_BUILD_TESTS=OFF -DPODKIT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${PODKIT_JOBS:-$(nproc)}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/make_seeds" "$seeds"
if command -v convert >/dev/null; then
    convert -seed 1 -size 64x64 plasma:fractal -colors 200 -type Palette "BMP3:$seeds/bmp_import/magick.bmp"
    convert -size 16x16 xc:red -type Palette "BMP3:$seeds/bmp_import/magick-small.bmp"
    convert -seed 2 -size 64x64 plasma:fractal -colors 200 -type Palette -compress None \
        "BMP3:$seeds/bmp_import/magick-plain.bmp"
    # What image editors write: a v5 BMP, a 24-bit BMP and a PNG with an alpha channel.
    convert -seed 3 -size 24x16 plasma:fractal -type Palette "$seeds/picture_read/magick-v5.bmp"
    convert -seed 3 -size 24x16 plasma:fractal -type TrueColor "$seeds/picture_read/magick-24.bmp"
    convert -seed 3 -size 24x16 plasma:fractal -alpha set "PNG32:$seeds/picture_read/magick.png"
fi
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    [ -d "fuzz/regressions/$target" ] && cp -r "fuzz/regressions/$target/." "$corpus/"
    echo "== $target: ${seconds}s"
    log="$build/findings/$target.log"
    status=0
    "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 \
        -timeout=30 -max_len=200000 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$corpus" "$seeds/$target" >"$log" 2>&1 ||
        status=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY|podkit fuzz)' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "fuzz target $target found a failure (input in $build/findings/)" >&2
        exit 1
    fi
done
