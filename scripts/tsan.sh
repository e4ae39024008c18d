#!/usr/bin/env bash
# Builds with the thread sanitizer in build-tsan and runs the tests that use
# several threads: the worker pool itself, runbar and robsum over its workers, the console's
# capture of other threads' lines, and the whole engine run on many threads.
# Any report of the sanitizer fails the run. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh
jobs="${BRISK_JOBS:-6}"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISK_SANITIZE=thread \
      -DBRISK_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target test_console test_stats test_engine
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 ${TSAN_OPTIONS:-}"
ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" \
      -R '^(Runbar|Robsum|Methods/RrbarBothMethods|Capture|WorkerPool|EngineWholeRun)\.'
