// One parse of the largest song's sections JSON (32 sections of 16 patterns, about 1.3 MB) with
// JUCE's own parser and with the bounded reader that every text from outside goes through. The
// first is the yardstick the state and MCP benchmarks are read against.
#include "bench/LargeSong.h"
#include "kit/platform/SafeJson.h"

#include <benchmark/benchmark.h>

namespace
{
const juce::String& largeSongJson()
{
    static const juce::String text = DravoBench::makeLargeSong().toJson (true);
    return text;
}

void parseLargeSongWithJuce (benchmark::State& state)
{
    const auto& text = largeSongJson();
    for (auto _ : state)
    {
        juce::var value;
        benchmark::DoNotOptimize (juce::JSON::parse (text, value));
    }
    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
}

void parseLargeSongSafely (benchmark::State& state)
{
    const auto& text = largeSongJson();
    for (auto _ : state)
    {
        juce::var value;
        benchmark::DoNotOptimize (zavrok::parseJsonSafely (text, value));
    }
}
} // namespace

BENCHMARK (parseLargeSongWithJuce)->Unit (benchmark::kMillisecond);
BENCHMARK (parseLargeSongSafely)->Unit (benchmark::kMillisecond);
