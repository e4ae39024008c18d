#!/usr/bin/env bash
# Builds everything (program, tests, benchmarks) with g++ and with clang++,
# each in a build folder of its own, with every warning an error. Runs no
# test: the whole suite runs in build/ (scripts/test.sh). Installs missing
# packages first.
#   scripts/werror.sh              both compilers
#   scripts/werror.sh g++|clang++  only the one named
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh
jobs="${BRISK_JOBS:-6}"
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(g++ clang++)
for cxx in "${compilers[@]}"; do
  case "$cxx" in
    clang++) dir=build-werror-clang ;;
    g++) dir=build-werror-gcc ;;
    *) echo "werror.sh: unknown compiler $cxx (g++ or clang++)" >&2; exit 2 ;;
  esac
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build "$dir" -j "$jobs"
done
