#!/usr/bin/env bash
# Runs the whole test suite under valgrind's memcheck, on the normal build in build-test/
# (build it first with scripts/test.sh). Any memory error or definite leak fails the run.
# Arguments go to the library's suite (e.g. --gtest_filter=...), which then runs alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh valgrind
# The library's suite; podkit mount's tests (build-test/tests/podkit_mount_tests) are left out:
# their work is done by the mount's own process, which memcheck would not watch, and the test's
# side only starts programs and waits for them.
tests=build-test/tests/podkit_tests
[ -x "$tests" ] || { echo "build the tests first: scripts/test.sh" >&2; exit 2; }
# Sound tests use SDL's dummy and disk drivers; SDL's own threads are not ours to check.
memcheck=(valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite
          --show-leak-kinds=definite --track-fds=no --quiet
          --suppressions=studio/tests/valgrind.supp)
"${memcheck[@]}" "$tests" --gtest_brief=1 "$@"
[ $# -gt 0 ] && exit 0

# The editor's Qt Test programs, when the editor is built (about a minute together).
for program in build-test/studio/tests/studio_*_test; do
    [ -x "$program" ] || continue
    echo "valgrind: $program"
    # Qt's regular expressions run PCRE2's JIT code, whose wide reads memcheck cannot follow:
    # the interpreter matches the same.
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy QT_ENABLE_REGEXP_JIT=0 \
        "${memcheck[@]}" "$program" -silent
done
