#!/usr/bin/env bash
# podkit mount against the tool's own commands, in the same run: reading every file of a mounted
# 1,024-entry archive with cat against `podkit cat ARCHIVE '**'`, and `cp -r` out of the mount
# against `podkit extract --all`. Prints the median of each over the runs and the ratios.
#   bench/mount.sh [PODKIT] [RUNS]   default: build-rel/tools/podkit, 5 runs
# Needs FUSE (root, or fusermount3); measure in a Release tree (see README).
set -euo pipefail
podkit=$(realpath "${1:-build-rel/tools/podkit}")
runs=${2:-5}
[ -x "$podkit" ] || { echo "no podkit at $podkit: build it first" >&2; exit 2; }

work=$(mktemp -d)
mnt="$work/mnt"
cleanup() {
    "$podkit" umount "$mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# 1,024 entries of 1 to 64 KiB in 16 folders, about 32 MiB.
mkdir -p "$work/src" "$mnt"
for i in $(seq 0 1023); do
    folder=$(printf 'D%02d' $((i % 16)))
    mkdir -p "$work/src/$folder"
    head -c $((1024 + (i * 7919) % 64512)) /dev/urandom >"$work/src/$folder/$(printf 'F%04d.BIN' "$i")"
done
"$podkit" pack "$work/big.pod" --from "$work/src" -q
"$podkit" mount "$work/big.pod" "$mnt" --read-only

now() { date +%s%N; }
# Median of the runs, in milliseconds, of the command's words.
median_ms() {
    local times=() start
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"
        start=$(now)
        "$@" >/dev/null
        times+=($((($(now) - start) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}
cat_mount() { find "$mnt" -type f -exec cat {} + ; }
cat_podkit() { "$podkit" cat "$work/big.pod" '**'; }
# For scale: the same files in a plain folder.
cat_plain() { find "$work/src" -type f -exec cat {} + ; }
cp_plain() { cp -r "$work/src" "$work/out"; }
cp_mount() { cp -r "$mnt" "$work/out"; }
extract_podkit() { "$podkit" extract "$work/big.pod" --all -o "$work/out" -q; }

# Both read the same bytes (the order of find aside).
[ "$(cat_podkit | wc -c)" = "$(cat_mount | wc -c)" ] || { echo "cat and podkit cat differ" >&2; exit 1; }
# podkit extract makes each file safe on disk (fsync) before renaming it into place; cp does
# not: the second ratio compares two different promises.

cat_mount_ms=$(median_ms cat_mount)
cat_podkit_ms=$(median_ms cat_podkit)
cp_mount_ms=$(median_ms cp_mount)
extract_ms=$(median_ms extract_podkit)
cat_plain_ms=$(median_ms cat_plain)
cp_plain_ms=$(median_ms cp_plain)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-40s %8s ms\n' "cat of every file of the mount" "$cat_mount_ms" \
    "podkit cat ARCHIVE '**'" "$cat_podkit_ms" \
    "cp -r out of the mount" "$cp_mount_ms" \
    "podkit extract --all" "$extract_ms" \
    "for scale: cat of the files in a folder" "$cat_plain_ms" \
    "for scale: cp -r of that folder" "$cp_plain_ms"
echo "cat through the mount / podkit cat:      $(ratio "$cat_mount_ms" "$cat_podkit_ms")"
echo "cp -r out of the mount / podkit extract: $(ratio "$cp_mount_ms" "$extract_ms")"
