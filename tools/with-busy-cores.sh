#!/usr/bin/env bash
# Runs a command while busy loops keep every core loaded, as a shared CI machine or a parallel
# build does, then stops the loops. The tests must hold there too.
#   tools/with-busy-cores.sh [--per-core N] <command> [args...]
# N busy loops run per core (default 1.5). For example, the window tests under load:
#   tools/with-busy-cores.sh tools/with-virtual-display.sh ctest --test-dir build -R '^ui\.'
set -euo pipefail

per_core=1.5
if [ "${1:-}" = "--per-core" ]; then
    per_core=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--per-core N] <command> [args...]" >&2
    exit 2
fi

cores=$(nproc)
loops=$(awk -v c="$cores" -v n="$per_core" 'BEGIN { l = c * n; print (l == int (l)) ? l : int (l) + 1 }')

busy=()
cleanup() {
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${busy[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
for ((i = 0; i < loops; ++i)); do
    bash -c 'while :; do :; done' &
    busy+=("$!")
done
echo "$0: $loops busy loops on $cores cores" >&2

set +e
"$@"
status=$?
set -e
exit "$status"
