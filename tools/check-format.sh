#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes of it with the
# checked-in .clang-format, and names each file and line. The tree is formatted with Debian 12's
# clang-format 14; another version may format a few constructs differently.
# To format the files: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "$0: clang-format is missing (tools/install-deps.sh installs it)" >&2; exit 2; }
version=$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
[ "$version" = 14 ] || echo "$0: clang-format $version here; the tree is formatted with version 14" >&2

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
else
    # A copy without its history: every C++ file but those of build folders.
    find . -name 'build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror
fi
