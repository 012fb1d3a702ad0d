#!/usr/bin/env bash
# Counts the instructions a hosted block costs: runs dravo_hosted_bench
# (bench/HostedProcessorBench.cpp) under callgrind, which counts a stretch of blocks of the dense
# song and of the bare plug-in alone, for both of its cases (the bare plug-in striking one note a
# step, the yardstick, and six, about as many as the song plays). Instructions do not swing with
# the machine's load as processor time does, so two builds compare on a busy machine too.
#   tools/hosted-block-instructions.sh [build folder]      (default: build)
# Prints, per block, the whole block as the host runs it (host, VST3 wrapper, plug-in), the
# plug-in's own processBlock within it, the song's block in bare blocks, and what that ratio would
# be if the song's processBlock cost no more than the bare plug-in's: the floor that the host's and
# the wrapper's share of the song's block leaves.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
bench=$build/bench/dravo_hosted_bench
[ -x "$bench" ] || { echo "$0: $bench is missing (cmake --build $build --target dravo_hosted_bench)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "$0: valgrind is missing (apt-get install valgrind)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/callgrind.out" "$bench" \
    >"$work/bench.txt" 2>"$work/valgrind.txt" || { cat "$work/valgrind.txt" >&2; exit 1; }

# Each dump names its case, plug-in and block count in its "desc: Trigger" line ("one-note song
# 2000") and holds its total in "totals:". The plug-in's own processBlock is the one that is not
# JUCE's (the host's has the same name).
for dump in "$work"/callgrind.out.*; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$dump")
    [ -n "$name" ] && [ -n "$total" ] || continue
    own=$(callgrind_annotate --inclusive=yes --threshold=100 "$dump" 2>/dev/null \
        | grep -F '::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)' | grep -v -E ':juce::[A-Za-z0-9_]+::processBlock' \
        | head -n 1 | awk '{ gsub(",", "", $1); print $1 }' || true)
    printf '%s\t%s\t%s\n' "$name" "$total" "${own:-0}"
done >"$work/counts.tsv"

[ -s "$work/counts.tsv" ] || { echo "$0: no counted blocks (was the bench built with valgrind's headers?)" >&2; exit 1; }

awk -F '\t' '
    {
        split($1, part, " ")
        perBlock[part[1], part[2]] = $2 / part[3]
        ownPerBlock[part[1], part[2]] = $3 / part[3]
        cases[part[1]] = 1
    }
    END {
        for (c in cases) {
            song = perBlock[c, "song"]; bare = perBlock[c, "bare"]
            songOwn = ownPerBlock[c, "song"]; bareOwn = ownPerBlock[c, "bare"]
            printf "%s: song %d instructions a block (its processBlock %d), bare plug-in %d (its processBlock %d): %.2f bare blocks;",
                c, song, songOwn, bare, bareOwn, (bare > 0 ? song / bare : 0)
            # The ratio if the song processBlock cost no more than the bare one.
            printf " with a processBlock as cheap as the bare one, %.2f\n", (bare > 0 ? (song - songOwn + bareOwn) / bare : 0)
        }
    }' "$work/counts.tsv" | sort
