#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests (with the plug-in validators) and the
# benchmarks need. Run it as yourself: only apt-get runs as root, through sudo when you are not
# root, so everything else (the build, the installed plug-in) stays yours. As root it needs no sudo.
set -euo pipefail

packages=(
    cmake g++ pkg-config ninja-build
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils
    # The lock tests mount a folder whose file system refuses changes of mode, as vfat does.
    bindfs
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

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

# sudo drops most of the environment, so the frontend setting goes through env.
if [ "$(id -u)" -eq 0 ]; then
    as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: installing ${missing[*]} through sudo" >&2
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "install-deps.sh: run this script as root once, or install sudo, then run it again" >&2
    exit 1
fi

"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
