// Project-sized operations on the largest song (32 sections of 16 patterns repeating 8 times):
// writing the active section, all rows, as one Standard MIDI File, and checking and taking in
// that song as a portable project, as the MCP bridge and the editor's project files do.
// Reported per operation.
#include "bench/BenchmarkHome.h"
#include "bench/LargeSong.h"
#include "engine/processor/DravoAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct LargeSongProcessor
{
    LargeSongProcessor()
    {
        BenchmarkHome::instance();
        processor = std::make_unique<DravoAudioProcessor>();
        processor->liveModel.setSectionedProject (DravoBench::makeLargeSong());
    }

    std::unique_ptr<DravoAudioProcessor> processor;
};

// The active section of the song: 16 patterns of 8 bars each, 128 bars of six rows, every row
// written (row -1). The file is replaced every iteration, as a repeated export replaces it.
void exportActiveSectionMidiFile (benchmark::State& state)
{
    LargeSongProcessor song;
    const auto folder = BenchmarkHome::instance().root.getChildFile ("midi-export");
    folder.createDirectory();
    const bool heldGates = state.range (0) != 0;

    juce::File written;
    for (auto _ : state)
    {
        written = song.processor->exportMidiFile (folder, -1, heldGates);
        benchmark::DoNotOptimize (written);
    }

    if (! written.existsAsFile())
        state.SkipWithError ("the MIDI file was not written");
    else
        state.counters["fileBytes"] = (double) written.getSize();
}

void validateLargePortableProject (benchmark::State& state)
{
    LargeSongProcessor song;
    const auto candidate = song.processor->exportPortableProject(); // the song as the instance exports it

    for (auto _ : state)
    {
        auto result = DravoAudioProcessor::validatePortableProject (candidate);
        benchmark::DoNotOptimize (result);
        if (result.failed())
        {
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
            break;
        }
    }
}

void applyLargePortableProject (benchmark::State& state)
{
    LargeSongProcessor song;
    const auto candidate = song.processor->exportPortableProject(); // the song as the instance exports it

    for (auto _ : state)
    {
        auto result = song.processor->applyPortableProject (candidate);
        benchmark::DoNotOptimize (result);
        if (result.failed())
        {
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
            break;
        }
    }
}

// What a caller that takes in a project does: the check first, then the apply (which checks the
// candidate again on its own, so the song is parsed twice).
void validateAndApplyLargePortableProject (benchmark::State& state)
{
    LargeSongProcessor song;
    const auto candidate = song.processor->exportPortableProject(); // the song as the instance exports it

    for (auto _ : state)
    {
        auto valid = DravoAudioProcessor::validatePortableProject (candidate);
        auto applied = valid.wasOk() ? song.processor->applyPortableProject (candidate) : valid;
        benchmark::DoNotOptimize (applied);
        if (applied.failed())
        {
            state.SkipWithError (applied.getErrorMessage().toRawUTF8());
            break;
        }
    }
}

// For comparison: the export that produced the candidate (the bridge runs it on every refresh).
void exportLargePortableProject (benchmark::State& state)
{
    LargeSongProcessor song;
    for (auto _ : state)
    {
        auto project = song.processor->exportPortableProject();
        benchmark::DoNotOptimize (project);
    }
}
} // namespace

BENCHMARK (exportActiveSectionMidiFile)->ArgName ("heldGates")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (validateLargePortableProject)->Unit (benchmark::kMillisecond);
BENCHMARK (applyLargePortableProject)->Unit (benchmark::kMillisecond);
BENCHMARK (validateAndApplyLargePortableProject)->Unit (benchmark::kMillisecond);
BENCHMARK (exportLargePortableProject)->Unit (benchmark::kMillisecond);
