// Cost of rendering one block of a dense pattern: six rows of 32 steps, a ratchet on every
// other step, chance 50 everywhere, humanize, drift and chaos at 1. Reported per block; the
// goal is well under a microsecond for a 512-sample block, growing with the steps per block.
#include "engine/playback/StepRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
struct DensePattern
{
    DensePattern()
    {
        std::string steps;
        for (int step = 0; step < Dravo::maxRowSteps; ++step)
            steps += step % 2 == 0 ? "3" : "x";

        for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        {
            parsed[(size_t) row] = Dravo::parseInstrumentRow (steps);
            std::fill (std::begin (parsed[(size_t) row].chance), std::end (parsed[(size_t) row].chance), 50);
            notes[(size_t) row] = 36 + row;
            rows[(size_t) row] = { &parsed[(size_t) row], &notes[(size_t) row], 1, 10 };
        }
    }

    std::array<Dravo::InstrumentRow, Dravo::numInstrumentRows> parsed;
    std::array<int, Dravo::numInstrumentRows> notes {};
    Dravo::RenderRows rows;
};

void renderDenseBlocks (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double sampleRate = 48000.0, tempo = 120.0;
    const Dravo::RenderControls controls { { (float) SongMode::defaultSpeedIndex, 1.0f, 1.0f, 1.0f }, 0, 0 };

    DensePattern pattern;
    Dravo::StepRenderer renderer;
    renderer.prepare();
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);

    double position = 0.0;
    const double beatsPerBlock = tempo * blockSize / (60.0 * sampleRate);

    for (auto _ : state)
    {
        midi.clear();
        renderer.beginBlock (blockSize, 0, true, position);
        renderer.renderRows (pattern.rows, { position, tempo, blockSize, sampleRate }, controls);
        renderer.endUnmappedNotes (pattern.rows, controls, midi);
        renderer.writeNoteEvents (midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        position += beatsPerBlock;
    }

    state.counters["steps/block"] = beatsPerBlock * 4.0;
}
} // namespace

BENCHMARK (renderDenseBlocks)->Arg (64)->Arg (512)->Arg (2048)->Arg (8192);
