#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in ./build-fuzz and runs each for the given time.
#
#   tools/run-fuzzers.sh [seconds-per-target] [target...]
#
# Targets: pattern_json song_json portable_project kit_file host_state mcp_request (default: all),
# each run for 600 seconds unless told otherwise. A run goes on past what it finds until its time
# is up; every crash-, timeout-, oom- and leak- input lands in one artifacts folder, printed at
# the end, and the script then exits with 1. New inputs are kept in build-fuzz/fuzz-corpus/<target>,
# so the next run starts where this one stopped; fuzz/corpus/<target> holds the checked-in seeds.
#
# Environment: DRAVO_FUZZ_PARALLEL targets at once (default 1), DRAVO_FUZZ_JOBS build jobs
# (default 4), DRAVO_FUZZ_RSS_MB memory cap per process (default 2048), DRAVO_FUZZ_STACK_KB stack
# size (default 512, a small thread's stack: unbounded recursion then overflows with a few
# thousand brackets, which a fuzzer reaches in minutes, rather than tens of thousands; the nesting
# the readers allow needs far less), DRAVO_FUZZ_BUILD_DIR (default build-fuzz). Reproduce a
# finding as the script ran it:  (ulimit -s 512; build-fuzz/fuzz/dravo_fuzz_<target> <file>)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

all_targets=(pattern_json song_json portable_project kit_file host_state mcp_request)

seconds=${1:-600}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [seconds-per-target] [target...]   (targets: ${all_targets[*]})" >&2
    exit 2
fi
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    if ! [[ " ${all_targets[*]} " == *" $target "* ]]; then
        echo "unknown target '$target' (targets: ${all_targets[*]})" >&2
        exit 2
    fi
done

parallel=${DRAVO_FUZZ_PARALLEL:-1}
jobs=${DRAVO_FUZZ_JOBS:-4}
rss_mb=${DRAVO_FUZZ_RSS_MB:-2048}
stack_kb=${DRAVO_FUZZ_STACK_KB:-512}
build=${DRAVO_FUZZ_BUILD_DIR:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
    echo "clang is missing; on Debian 12: apt-get install clang libclang-rt-14-dev" >&2
    exit 2
fi

# --- Build ---------------------------------------------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    # Warnings are checked in the GCC build of tools/run-tests.sh; clang's own are not errors here.
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVO_WARNINGS_AS_ERRORS=OFF \
        -DDRAVO_BUILD_FUZZERS=ON -DDRAVO_BUILD_TESTS=OFF -DDRAVO_BUILD_BENCH=OFF -DDRAVO_BUILD_HOST=OFF \
        "${launcher[@]}"
fi
cmake --build "$build" -j "$jobs" --target $(printf 'dravo_fuzz_%s ' "${targets[@]}")

# --- Run -----------------------------------------------------------------------------------------
run="$build/fuzz-runs/$(date +%Y%m%d-%H%M%S)"
artifacts="$run/artifacts"
mkdir -p "$artifacts" "$run/logs"

# The targets' private homes and libFuzzer's work files go below TMPDIR: in memory when possible
# (the readers flush what they write), and removed at the end, with what crashed runs left behind.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch=$(mktemp -d /dev/shm/dravo-fuzz.XXXXXX)
else
    scratch="$run/tmp"
    mkdir -p "$scratch"
fi
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

run_target() {
    local target=$1
    local corpus="$build/fuzz-corpus/$target"
    local seeds="$root/fuzz/corpus/$target"
    mkdir -p "$corpus"
    local inputs=("$corpus")
    [ -d "$seeds" ] && inputs+=("$seeds")
    local dict="$root/fuzz/dictionaries/$target.dict"
    [ -f "$dict" ] || dict="$root/fuzz/dictionaries/json.dict"

    # Fork mode with the ignore switches keeps fuzzing after a finding until the time is up. Its
    # jobs are short, and each would begin again with short inputs under libFuzzer's length
    # control, so inputs may take the whole -max_len from the start.
    (
        ulimit -s "$stack_kb"
        "$build/fuzz/dravo_fuzz_$target" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss_mb" -max_len=32768 -len_control=0 \
            -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
            -dict="$dict" -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
            "${inputs[@]}"
    ) >"$run/logs/$target.log" 2>&1 || true
    echo "$target: $(grep -E '^#[0-9]+' "$run/logs/$target.log" | tail -n 1 || true)"
}

echo "Fuzzing ${targets[*]} for $seconds s each, $parallel at once; logs in $run/logs"
running=0
for target in "${targets[@]}"; do
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

# What each finding is: the first report line of a rerun (timeouts are not rerun: 10 s each).
describe_finding() {
    local file=$1 name target kind
    name=$(basename "$file")
    for kind in crash timeout oom leak; do
        case "$name" in *-$kind-*) target=${name%%-$kind-*}; break ;; esac
    done
    if [ "$kind" = timeout ]; then
        echo "timeout: an input ran longer than 10 s"
        return
    fi
    local report
    report=$(
        ulimit -s "$stack_kb"
        timeout 120 "$build/fuzz/dravo_fuzz_$target" -timeout=10 -rss_limit_mb="$rss_mb" "$file" 2>&1 || true
    )
    local first
    first=$(grep -m 1 -E 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|==dravo-fuzz==' <<<"$report" || true)
    if [ -z "$first" ]; then
        echo "$kind: no report on rerun"
        return
    fi
    # A sanitizer's error line names no place: the two innermost frames do.
    if [[ "$first" == *"ERROR: AddressSanitizer"* ]]; then
        first="${first%% on address*} in $(grep -E '^ +#[01] 0x' <<<"$report" | head -n 2 \
            | sed -E 's/^ +#[0-9]+ 0x[0-9a-f]+ in (.*) [^ ]+$/\1/' | paste -sd '|' - | sed 's/|/, called from /')"
    fi
    sed -E -e "s#$build/\.\./##g" -e "s#$root/##g" -e 's#/usr/share/juce/modules/##g' -e 's/^==[0-9]+== ?//' \
        -e 's/(runtime error: [^:]*):.*/\1/' <<<"$first"
}

mapfile -t findings < <(find "$artifacts" -type f \( -name '*-crash-*' -o -name '*-timeout-*' -o -name '*-oom-*' -o -name '*-leak-*' \) | sort)
echo
echo "Artifacts: $artifacts"
if [ ${#findings[@]} -gt 0 ]; then
    echo "${#findings[@]} finding(s), by target and first report line:"
    for file in "${findings[@]}"; do
        name=$(basename "$file")
        echo "${name%%-*-*}|$(describe_finding "$file")"
    done | sort | uniq -c | sed -E 's/^ *([0-9]+) ([^|]*)\|/  \1 x \2: /'
    echo "Reproduce one with: (ulimit -s $stack_kb; $build/fuzz/dravo_fuzz_<target> <file>)"
    exit 1
fi
echo "Nothing found."
