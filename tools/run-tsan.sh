#!/usr/bin/env bash
# Builds the window tests with ThreadSanitizer (JUCE included) in ./build-tsan and runs the tests
# in which the window edits the live pattern while a real audio thread renders it, under the
# virtual display. Exits with 1 when ThreadSanitizer reports anything. Not part of CI: the build
# is slow and the instrumented run several times slower than a plain one.
#
#   tools/run-tsan.sh [gtest-filter]
#
# Environment: DRAVO_TSAN_JOBS build jobs (default 3), DRAVO_TSAN_BUILD_DIR (default build-tsan).
# Nothing is suppressed: JUCE is built with the sanitizer too and these tests give no report in it.
# The test program keeps the sanitizer's allocator (tests/support/AllocationCounter.cpp counts
# nothing there), so no allocation test belongs in the filter.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

filter=${1:-'*WhileTheAudioThreadRenders*'}
jobs=${DRAVO_TSAN_JOBS:-3}
build=${DRAVO_TSAN_BUILD_DIR:-build-tsan}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
        -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" \
        -DDRAVO_BUILD_BENCH=OFF -DDRAVO_BUILD_HOST=OFF -DDRAVO_WARNINGS_AS_ERRORS=OFF "${launcher[@]}"
fi
cmake --build "$build" -j "$jobs" --target dravo_ui_tests

# The tests' home, config and temporary folders, as tests/CMakeLists.txt sets them for CTest.
home="$build/test-home"
mkdir -p "$home/.config" "$home/tmp"
log="$build/tsan-$(date +%Y%m%d-%H%M%S).log"
status=0
HOME="$home" XDG_CONFIG_HOME="$home/.config" TMPDIR="$home/tmp" \
    TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1" \
    tools/with-virtual-display.sh "$build/tests/ui/dravo_ui_tests" --gtest_filter="$filter" >"$log" 2>&1 || status=$?

reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
grep -E '^\[( +OK|  FAILED|  PASSED) ' "$log" || true
echo "log: $log"
if [ "$reports" -gt 0 ]; then
    echo "ThreadSanitizer: $reports report(s)"
    grep -A 12 '^WARNING: ThreadSanitizer' "$log" | head -n 80
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "the tests failed (exit status $status)"
    exit 1
fi
echo "ThreadSanitizer: no reports"
