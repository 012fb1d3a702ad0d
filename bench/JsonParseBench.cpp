// One parse of the largest song's sections JSON (32 sections of 16 patterns, about 1.3 MB) with
// JUCE's own parser and with the bounded reader that every text from outside goes through. The
// first is the yardstick the state and MCP benchmarks are read against.
//
// Then texts of many members, as a hostile host state or user pattern file carries them, beside
// one parse of the largest song ("song_ms") as the yardstick: one object of 10,000 (the most
// different names a text may have) to 400,000 different names in random order, the larger refused
// (they must cost about what reading their text costs), and one object of 100,000 to 400,000
// members that repeat 1,000 names, read whole. Twice the members should take about twice the time.
#include "bench/BenchTiming.h"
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

// One object of `numMembers` members "key<n>", n taken in random order from 0 to numNames - 1.
juce::String objectWithManyKeys (int numMembers, int numNames)
{
    std::vector<int> order ((size_t) numMembers);
    for (int i = 0; i < numMembers; ++i)
        order[(size_t) i] = i % numNames;
    juce::Random random (20261214);
    for (int i = numMembers - 1; i > 0; --i)
        std::swap (order[(size_t) i], order[(size_t) random.nextInt (i + 1)]);

    juce::MemoryOutputStream text;
    text << "{";
    for (int i = 0; i < numMembers; ++i)
        text << (i > 0 ? ", " : "") << "\"key" << order[(size_t) i] << "\": " << i;
    text << "}";
    return text.toString();
}

void parseObject (benchmark::State& state, int numMembers, int numNames)
{
    const auto text = objectWithManyKeys (numMembers, numNames);
    const bool refused = numNames > zavrok::maxJsonMemberNames;
    for (auto _ : state)
    {
        juce::var value;
        const auto outcome = zavrok::parseJsonSafely (text, value);
        auto* object = value.getDynamicObject();
        if (refused ? outcome.getErrorMessage() != zavrok::jsonTooManyNamesMessage
                    : object == nullptr || object->getProperties().size() != numNames)
            state.SkipWithError ("the object was not read or refused as expected");
    }
    state.counters["members"] = numMembers;
    state.counters["names"] = numNames;
    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
    state.counters["song_ms"] = DravoBench::millisecondsOf ([] {
        juce::var value;
        benchmark::DoNotOptimize (zavrok::parseJsonSafely (largeSongJson(), value));
    });
}

void parseObjectOfDifferentNames (benchmark::State& state) { parseObject (state, (int) state.range (0), (int) state.range (0)); }
void parseObjectOfRepeatedNames (benchmark::State& state) { parseObject (state, (int) state.range (0), 1000); }
} // namespace

BENCHMARK (parseLargeSongWithJuce)->Unit (benchmark::kMillisecond);
BENCHMARK (parseLargeSongSafely)->Unit (benchmark::kMillisecond);
BENCHMARK (parseObjectOfDifferentNames)->Arg (10000)->Arg (100000)->Arg (200000)->Arg (400000)->Unit (benchmark::kMillisecond);
BENCHMARK (parseObjectOfRepeatedNames)->Arg (100000)->Arg (200000)->Arg (400000)->Unit (benchmark::kMillisecond);
