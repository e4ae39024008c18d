#!/usr/bin/env bash
# Builds the program and starts it in examples/ (type the sample's file name
# at the data-file prompt). Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target brisklowen
cd examples && exec ../build/brisklowen
