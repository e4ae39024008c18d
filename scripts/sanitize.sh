#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers in build-asan and
# runs every test there, the answer sweep over whole runs and the other
# dialogue tests among them. A finding stops the program (its report on
# standard error) and fails the test that ran it.
#   scripts/sanitize.sh            every test
#   scripts/sanitize.sh REGEX      only the tests whose names match REGEX
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh
jobs="${BRISK_JOBS:-6}"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISK_SANITIZE=address,undefined \
      -DBRISK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
if [ $# -gt 0 ]; then
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" -R "$1"
else
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi
