#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, when any is missing.
#   scripts/deps.sh [GROUP...]    default: all (what CI needs)
#   scripts/deps.sh --list [GROUP...]   prints the packages instead of installing them
# Runs apt-get directly as root, through sudo otherwise; never asks questions.
set -euo pipefail

groups_all=(build test bench fuzz valgrind format windows studio docs python)

# One block per group; each group's owner edits only its own block.
packages_of() {
    case "$1" in
    build) # the library, the tool and the demo (libfuse3 for podkit mount)
        echo build-essential cmake pkg-config libsdl2-dev libpng-dev libcli11-dev libinih-dev \
            libfuse3-dev
        ;;

    test) # scripts/test.sh (also --sanitize: gcc brings the sanitizers); zsh checks the zsh
          # completion script; fuse3 has fusermount3, which mounts and unmounts for a user who
          # is not root
        echo git libgtest-dev libgmock-dev imagemagick netpbm zsh fuse3
        ;;

    bench)
        echo libbenchmark-dev
        ;;

    fuzz) # scripts/fuzz.sh: libFuzzer comes with clang
        echo clang-14 libclang-rt-14-dev
        ;;

    valgrind)
        echo valgrind
        ;;

    format)
        echo clang-format
        ;;

    windows) # scripts/windows.sh: the cross build, Wine and its commands (wine, wineserver:
             # only recommended by wine64, and recommends are not installed), GoogleTest's
             # source, header-only CLI11 and stb
        echo cmake g++-mingw-w64-x86-64-posix wine wine64 libgtest-dev libgmock-dev libcli11-dev \
            libstb-dev
        ;;

    studio) # the desktop editor and its tests on a virtual display
        echo qt6-base-dev xvfb xauth
        ;;

    docs)
        echo doxygen
        ;;

    python) # the Python package: its tests, its type check, and pip for the offline install
        echo python3-pytest python3-mypy python3-setuptools python3-pip
        ;;

    all | ci)
        local group
        for group in "${groups_all[@]}"; do packages_of "$group"; done
        ;;
    *)
        echo "scripts/deps.sh: unknown group '$1' (groups: ${groups_all[*]} all)" >&2
        return 1
        ;;
    esac
}

list=0
if [ "${1:-}" = "--list" ]; then
    list=1
    shift
fi
[ $# -eq 0 ] && set -- all

packages=()
for group in "$@"; do
    words=$(packages_of "$group") || exit 2
    for package in $words; do packages+=("$package"); done
done

if [ "$list" -eq 1 ]; then
    printf '%s\n' "${packages[@]}" | sort -u
    exit 0
fi

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
# sudo drops most of the environment, so the front end is passed on its command line.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "scripts/deps.sh: these packages are missing: ${missing[*]}" >&2
        echo "install them as root (apt-get install ${missing[*]}), or install sudo" >&2
        exit 1
    fi
    apt=(sudo "${apt[@]}")
fi
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
