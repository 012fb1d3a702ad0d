#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests (with the plug-in validators) and the
# benchmarks need. Run as root.
set -euo pipefail

packages=(
    cmake g++ pkg-config ninja-build
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils
    # tools/check-format.sh: the tree is formatted with this version (clang-format 14).
    clang-format
    # What the prebuilt validators (pluginval, vst3-validator) load: ldd's list, and the X11
    # libraries JUCE opens at run time.
    libasound2 libfreetype6 libpng16-16 libjpeg62-turbo zlib1g libbrotli1 libstdc++6 libgcc-s1
    libx11-6 libxext6 libxrandr2 libxinerama1 libxcursor1 libxss1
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
