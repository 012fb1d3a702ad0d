#!/usr/bin/env bash
# Installs what is missing, builds everything in ./build and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
tools/with-virtual-display.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
