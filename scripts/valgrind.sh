#!/usr/bin/env bash
# Runs the whole test suite under valgrind's memcheck, on the normal build in build-test/
# (build it first with scripts/test.sh). Any memory error or definite leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh valgrind
tests=build-test/tests/podkit_tests
[ -x "$tests" ] || { echo "build the tests first: scripts/test.sh" >&2; exit 2; }
# Sound tests use SDL's dummy and disk drivers; SDL's own threads are not ours to check.
exec valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --track-fds=no --quiet "$tests" --gtest_brief=1 "$@"
