#pragma once
// For the benchmarks that build windows: they need an X display to talk to.
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace DravoBench
{
// False, with the benchmark skipped, where there is no display to talk to.
inline bool hasDisplay (benchmark::State& state)
{
    const auto* display = std::getenv ("DISPLAY");
    if (display != nullptr && *display != 0)
        return true;

    state.SkipWithError ("needs an X display: run through tools/with-virtual-display.sh");
    return false;
}
} // namespace DravoBench
