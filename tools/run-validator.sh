#!/usr/bin/env bash
# Runs a third-party plug-in validator on the built bundle with a throwaway home, for CTest:
#   tools/run-validator.sh [--needs-display] <tool> [args...]
# The tool's exit status is the test's. A tool that is not there (a clone without the shared
# tools folder) or a display that is not there is no result: the run says why and exits 77, which
# CTest reports as skipped, never as passed.
set -euo pipefail

skipped=77
needs_display=no
if [ "${1:-}" = "--needs-display" ]; then
    needs_display=yes
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--needs-display] <tool> [args...]" >&2
    exit 2
fi
tool=$1
shift

if [ ! -d "$(dirname "$tool")" ]; then
    echo "SKIPPED: the validators' folder $(dirname "$tool") is not there (set DRAVO_VALIDATOR_TOOLS_DIR)"
    exit "$skipped"
fi
if [ ! -x "$tool" ]; then
    echo "SKIPPED: $tool is not there or cannot be run"
    exit "$skipped"
fi
if [ "$needs_display" = yes ] && [ -z "${DISPLAY:-}" ]; then
    echo "SKIPPED: $(basename "$tool") opens the plug-in's window and no DISPLAY is set (run under tools/with-virtual-display.sh)"
    exit "$skipped"
fi

# The plug-in writes below ~/.config; the validators read the bundle only.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config"

set +e
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$tool" "$@"
status=$?
set -e
echo "$(basename "$tool") exited with status $status"
exit "$status"
