// What preparing the song for the audio thread costs the thread that changed it, for the largest
// song (32 sections of 16 patterns): after the song changed (every step string parsed again) and
// after only the kit's notes or the note layers changed (the parsed chains are kept). Beside them,
// one parse of the song's sections JSON with JUCE's parser, the yardstick of the host state and
// MCP goals, since every restore and every set_json prepares the song once more.
#include "bench/BenchmarkHome.h"
#include "bench/LargeSong.h"
#include "engine/session/SessionModel.h"

#include <benchmark/benchmark.h>

namespace
{
struct LargeSongModel
{
    LargeSongModel()
    {
        BenchmarkHome::instance();
        model.setSectionedProject (DravoBench::makeLargeSong());
    }

    SessionModel model;
    Dravo::PreparedSong empty;
};

void prepareLargeSongAfterASongChange (benchmark::State& state)
{
    LargeSongModel large;
    for (auto _ : state)
    {
        // Prepared against a song with no chains, as after a song change: every row is parsed.
        auto song = large.model.prepareSong (large.empty);
        benchmark::DoNotOptimize (song.get());
    }
}

void prepareLargeSongAfterANoteChange (benchmark::State& state)
{
    LargeSongModel large;
    const auto prepared = large.model.prepareSong (large.empty);
    int note = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        large.model.setInstrumentNote (1, (note++ % 2) == 0 ? 40 : 38);
        state.ResumeTiming();
        auto song = large.model.prepareSong (*prepared);
        benchmark::DoNotOptimize (song.get());
    }
}

void parseLargeSongJson (benchmark::State& state)
{
    const auto text = DravoBench::makeLargeSong().toJson (true);
    for (auto _ : state)
    {
        auto parsed = juce::JSON::parse (text);
        benchmark::DoNotOptimize (parsed.getDynamicObject());
    }
    state.counters["jsonBytes"] = (double) text.getNumBytesAsUTF8();
}
} // namespace

BENCHMARK (prepareLargeSongAfterASongChange)->Unit (benchmark::kMillisecond);
BENCHMARK (prepareLargeSongAfterANoteChange)->Unit (benchmark::kMillisecond);
BENCHMARK (parseLargeSongJson)->Unit (benchmark::kMillisecond);
