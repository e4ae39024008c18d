#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers in build-asan and
# runs every test there, the answer sweep over whole runs and the other
# dialogue tests among them. A finding stops the program (its report on
# standard error) and fails the test that ran it.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh
jobs="${BRISK_JOBS:-6}"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISK_SANITIZE=address,undefined \
      -DBRISK_BENCH=OFF
cmake --build build-asan -j "$jobs"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
