#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need. Run as root.
set -euo pipefail

packages=(
    cmake g++ pkg-config ninja-build
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
