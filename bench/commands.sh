#!/usr/bin/env bash
# Whole commands of the tool against the system programs users compare them with, on the same
# files in the same run: each pair runs alternately, ROUNDS times (default 7), and a row prints
# both medians and their ratio. Hot cache; the files live in a scratch folder below $TMPDIR.
#   bench/commands.sh [PODKIT] [ROUNDS] [ROW...]
# PODKIT defaults to build-rel/tools/podkit (a Release build). Rows: extract64 extract16 cat64
# cat1 rebuild64 rebuild1 pack1 sheet help (default: all), and synced64 synced16 rebuild64s.
#   extract64/16  `extract --all` of 1,024 entries of 64/16 KiB  vs  `tar -xf` of the same files
#   synced64/16   the same extract  vs  `tar -xf` and then `sync -f` of the folder: what the
#                 extract's durability costs in the disk's time (tar's files are not yet safe)
#   cat64/1       `cat ARCHIVE '**'` of 1,024 entries of 64/1 KiB to a file  vs  `cat ARCHIVE`
#   rebuild64/1   `rebuild -o` of those archives  vs  `cp` of the archive
#   rebuild64s    the same rebuild  vs  `cp` and then `sync -f` of the copy
#   pack1         `pack --from` of 1,024 files of 1 KiB  vs  `tar -cf` of the folder
#   sheet         `sheet` of 100 pictures of 320x200  vs  ImageMagick's `montage` of their PNGs
#   help          `podkit --help`  vs  `/bin/true`
set -euo pipefail
cd "$(dirname "$0")/.."
podkit=$(realpath "${1:-build-rel/tools/podkit}")
rounds=${2:-7}
shift $(($# < 2 ? $# : 2))
rows=("$@")
[ ${#rows[@]} -eq 0 ] && rows=(extract64 extract16 cat64 cat1 rebuild64 rebuild1 pack1 sheet help)

work=$(mktemp -d "${TMPDIR:-/tmp}/podkit-commands-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Milliseconds one command takes; its output goes to $out (a file) or nowhere.
out=/dev/null
time_ms() {
    local start end
    start=$EPOCHREALTIME
    "$@" >"$out" 2>/dev/null
    end=$EPOCHREALTIME
    echo $(((${end/./} - ${start/./}) / 1000)).$(((${end/./} - ${start/./}) % 1000 / 100))
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# row NAME GOAL PREPARE TOOL... -- BASELINE...: PREPARE runs before every command, untimed.
row() {
    local name=$1 goal=$2 prepare=$3
    shift 3
    local tool=() base=()
    while [ "$1" != -- ]; do tool+=("$1"); shift; done
    shift
    base=("$@")
    local a=() b=() i
    for ((i = 0; i < rounds; i++)); do
        $prepare
        a+=("$(time_ms "${tool[@]}")")
        $prepare
        b+=("$(time_ms "${base[@]}")")
    done
    local ta tb
    ta=$(median "${a[@]}")
    tb=$(median "${b[@]}")
    awk -v n="$name" -v a="$ta" -v b="$tb" -v g="$goal" \
        'BEGIN {printf "%-10s %9.1f ms  vs %9.1f ms  ratio %5.2fx  (goal <= %s)\n", n, a, b, a / b, g}'
}

# A folder of 1,024 files of `size` bytes in ten folders, its tar and its archive.
make_set() {
    local name=$1 size=$2 i
    mkdir -p "$work/$name/in"
    for ((i = 0; i < 10; i++)); do mkdir -p "$work/$name/in/TEX$i"; done
    python3 - "$work/$name/in" "$size" <<'EOF'
import os, sys
root, size = sys.argv[1], int(sys.argv[2])
for i in range(1024):
    with open(os.path.join(root, "TEX%d" % (i % 10), "E%d.RAW" % i), "wb") as f:
        f.write(bytes((k * 7 + i) & 255 for k in range(size)))
EOF
    tar -cf "$work/$name/set.tar" -C "$work/$name/in" .
    "$podkit" pack -q "$work/$name/set.pod" --from "$work/$name/in"
}

fresh_out() { rm -rf "$work/x" && mkdir "$work/x"; }
no_copy() { rm -f "$work/copy"; }
no_tar() { rm -f "$work/new.tar"; }
nothing() { :; }

for r in "${rows[@]}"; do
    case $r in
    extract64 | extract16)
        size=$((${r#extract} * 1024))
        [ -d "$work/s$size" ] || make_set "s$size" "$size"
        row "$r" "$([ "$r" = extract64 ] && echo 1.5x || echo 2x)" fresh_out \
            "$podkit" extract -q --all "$work/s$size/set.pod" -o "$work/x" -- \
            tar -xf "$work/s$size/set.tar" -C "$work/x"
        ;;
    synced64 | synced16)
        size=$((${r#synced} * 1024))
        [ -d "$work/s$size" ] || make_set "s$size" "$size"
        row "$r" - fresh_out "$podkit" extract -q --all "$work/s$size/set.pod" -o "$work/x" -- \
            sh -c 'tar -xf "$1" -C "$2" && sync -f "$2"' sh "$work/s$size/set.tar" "$work/x"
        ;;
    rebuild64s)
        [ -d "$work/s65536" ] || make_set s65536 65536
        row "$r" - no_copy "$podkit" rebuild -q "$work/s65536/set.pod" -o "$work/copy" -- \
            sh -c 'cp "$1" "$2" && sync -f "$2"' sh "$work/s65536/set.pod" "$work/copy"
        ;;
    cat64 | cat1)
        size=$((${r#cat} * 1024))
        [ -d "$work/s$size" ] || make_set "s$size" "$size"
        out=$work/cat.out
        row "$r" "$([ "$r" = cat64 ] && echo 1.2x || echo 2x)" nothing \
            "$podkit" cat "$work/s$size/set.pod" '**' -- cat "$work/s$size/set.pod"
        out=/dev/null
        ;;
    rebuild64 | rebuild1)
        size=$((${r#rebuild} * 1024))
        [ -d "$work/s$size" ] || make_set "s$size" "$size"
        row "$r" "$([ "$r" = rebuild64 ] && echo 1.3x || echo 2x)" no_copy \
            "$podkit" rebuild -q "$work/s$size/set.pod" -o "$work/copy" -- \
            cp "$work/s$size/set.pod" "$work/copy"
        ;;
    pack1)
        [ -d "$work/s1024" ] || make_set s1024 1024
        row "$r" 1.3x no_copy "$podkit" pack -q "$work/copy" --from "$work/s1024/in" -- \
            tar -cf "$work/copy" -C "$work/s1024/in" .
        ;;
    sheet)
        if [ ! -d "$work/pics" ]; then
            mkdir -p "$work/pics/in" "$work/pics/png"
            python3 - "$work/pics/in" <<'EOF'
import os, sys
for i in range(100):
    with open(os.path.join(sys.argv[1], "P%03d.RAW" % i), "wb") as f:
        f.write(bytes(((x * (i + 1)) // 7 + y * 3 + i) & 255 for y in range(200) for x in range(320)))
with open(os.path.join(sys.argv[1], "COLOURS.PAL"), "wb") as f:
    f.write(bytes(min(63, (c * (k + 1)) % 64) for c in range(256) for k in range(3)))
EOF
            "$podkit" pack -q "$work/pics/pics.pod" --from "$work/pics/in"
            for ((i = 0; i < 100; i++)); do
                name=$(printf 'P%03d' "$i")
                "$podkit" pic -q "$work/pics/pics.pod" "$name.RAW" -o "$work/pics/png/$name.png"
            done
        fi
        sheet_out() { rm -f "$work/sheet.png"; }
        row sheet 0.2x sheet_out "$podkit" sheet -q "$work/pics/pics.pod" -o "$work/sheet.png" -- \
            montage -label '%t' -geometry +12+12 -tile 10x "$work/pics/png/"*.png "$work/sheet.png"
        rm -f "$work/sheet.png"
        "$podkit" sheet -q "$work/pics/pics.pod" -o "$work/sheet.png"
        echo "           the sheet: $(stat -c %s "$work/sheet.png") bytes"
        ;;
    help)
        row help 2x nothing "$podkit" --help -- /bin/true
        ;;
    *)
        echo "bench/commands.sh: unknown row $r" >&2
        exit 2
        ;;
    esac
done
