#!/usr/bin/env bash
# Counts the instructions an idle open plug-in window costs per second: runs the benchmark
# idleOpenWindow (bench/EditorWindowBench.cpp) under callgrind on a virtual display, which counts
# each measured second of message loop alone, with the window open and, as the yardsticks, the
# same second without it and with a plain JUCE window of the same size. Instructions do not swing
# with the machine's load as processor time does.
#   tools/idle-window-instructions.sh [build folder]      (default: build)
# Prints one line per measured second, then the medians and the window's added instructions. The
# processor's own timers (MCP requests, update checks) land in whichever second they fall, so
# compare medians of several runs.
# Under callgrind the program runs some 50 times slower: when a second's share of a core (printed
# beside it) nears 100 %, the timers fell behind and the count is too low.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
bench=$build/bench/dravo_bench
[ -x "$bench" ] || { echo "$0: $bench is missing (cmake --build $build --target dravo_bench)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "$0: valgrind is missing (apt-get install valgrind)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$here/tools/with-virtual-display.sh" valgrind --tool=callgrind --collect-atstart=no --dump-line=no \
    --callgrind-out-file="$work/callgrind.out" "$bench" --benchmark_filter='^idleOpenWindow' \
    >"$work/bench.txt" 2>"$work/valgrind.txt" || { cat "$work/valgrind.txt" >&2; exit 1; }

grep idleOpenWindow "$work/bench.txt" || true

# Each dump names its second in its "desc: Trigger" line and holds its total in "totals:".
for dump in "$work"/callgrind.out.*; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$dump")
    [ -n "$name" ] && [ -n "$total" ] && printf '%s\t%s\n' "$name" "$total"
done | sort -t "$(printf '\t')" -k1,1 -s >"$work/seconds.tsv"

awk -F '\t' '
    { printf "%-36s %14d instructions\n", $1, $2; counts[$1] = counts[$1] " " $2 }
    function median(list,    n, values, i, j, swap) {
        n = split(list, values, " ")
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j)
            if (values[j] + 0 < values[i] + 0) { swap = values[i]; values[i] = values[j]; values[j] = swap }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    END {
        window = median(counts["idle second with the window open"])
        yardstick = median(counts["idle second without a window"])
        plain = median(counts["idle second with a plain window open"])
        printf "median with the window open:   %14d instructions per second\n", window
        printf "median without a window:       %14d instructions per second (yardstick)\n", yardstick
        printf "median with a plain window:    %14d instructions per second (any JUCE window)\n", plain
        printf "the window adds:               %14d instructions per second\n", window - yardstick
    }' "$work/seconds.tsv"
