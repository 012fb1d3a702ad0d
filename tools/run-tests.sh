#!/usr/bin/env bash
# Installs what is missing, builds everything in ./build and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
# A file that clang-format would change, or a warning in our own code (-Werror, see
# CMakeLists.txt), fails the run before any test does.
./tools/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
tools/with-virtual-display.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
