#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix, with a persistent wineserver so
# that each test process starts in a few hundredths of a second instead of seconds.
#   scripts/wine-run.sh PROGRAM.exe ARGS...
# The prefix is PODKIT_WINEPREFIX (default: wineprefix beside the build's CMakeCache.txt, found
# from the current directory upwards, else ~/.cache/podkit/wineprefix). The graphics driver is
# "null", set before the server first starts, so windows and list boxes need no X server.
set -euo pipefail

prefix=${PODKIT_WINEPREFIX:-}
if [ -z "$prefix" ]; then
    dir=$PWD
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    if [ -f "$dir/CMakeCache.txt" ]; then
        prefix=$dir/wineprefix
    else
        prefix=${XDG_CACHE_HOME:-$HOME/.cache}/podkit/wineprefix
    fi
fi
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$prefix")"
# Sound: an ALSA device that plays into nothing at the device's pace, so that sounds start and
# end as on a machine with a sound card (Wine's waveOut goes through ALSA).
if [ -z "${ALSA_CONFIG_PATH:-}" ]; then
    export ALSA_CONFIG_PATH=$prefix.alsa.conf
    [ -f "$ALSA_CONFIG_PATH" ] || printf '%s\n' 'pcm.!default { type file slave.pcm "silent" file "/dev/null" format "raw" }' \
        'pcm.silent { type null }' >"$ALSA_CONFIG_PATH"
fi

# One process makes the prefix and starts the server; the others wait for it.
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.podkit-ready" ]; then
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -k || true
    wineserver -w
    touch "$prefix/.podkit-ready"
fi
# The server and the services the first program starts keep the output they were given open,
# and ctest waits for a test's output to close: start them all with none. (Fails when a server
# runs already.)
if wineserver -p </dev/null >/dev/null 2>&1; then
    wine wineboot </dev/null >/dev/null 2>&1
fi
flock -u 9
exec 9>&-

exec wine "$@"
