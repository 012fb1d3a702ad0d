// Cost of the whole audio callback for a dense song of eight sections under Auto-Advance: the
// steady blocks, and the block in which the chain slot changes (the pattern is copied and
// loaded into the playback model there). Reported per block.
#include "bench/BenchmarkHome.h"
#include "engine/DravoAudioProcessor.h"
#include "engine/ParameterIds.h"

#include <benchmark/benchmark.h>

namespace
{
class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        return info;
    }

    double ppq = 0.0;
};

SongMode::SectionedProject denseSong()
{
    std::string dense;
    for (int step = 0; step < 32; ++step)
        dense += step % 2 == 0 ? "3" : "x";

    SongMode::SectionedProject song;
    for (int s = 0; s < 8; ++s)
    {
        SongMode::Section section;
        section.name = "Section " + juce::String (s + 1);
        for (int p = 0; p < 2; ++p)
        {
            Dravo::PatternData pattern;
            pattern.name = "dense " + std::to_string (s) + "-" + std::to_string (p);
            for (int row = 0; row < Dravo::numInstrumentRows; ++row)
            {
                pattern.instruments[row] = dense;
                pattern.probabilities[row] = std::vector<int> (32, 50);
            }
            section.sequence.patterns.push_back (pattern);
        }
        song.sections.push_back (section);
    }
    return song;
}

struct DenseProcessor
{
    explicit DenseProcessor (int blockSize) : audio (2, blockSize)
    {
        BenchmarkHome::instance();
        processor.liveModel.setSectionedProject (denseSong());
        processor.sectionParameter->setValue (1.0f); // Auto-Advance
        for (const char* id : { Dravo::ParameterIds::humanize, Dravo::ParameterIds::drift, Dravo::ParameterIds::chaos })
            processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        midi.ensureSize (64 * 1024);
    }

    void processOneBlock()
    {
        midi.clear();
        processor.processBlock (audio, midi);
        playHead.ppq += audio.getNumSamples() * 120.0 / (60.0 * 48000.0);
    }

    DravoAudioProcessor processor;
    BenchPlayHead playHead;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

void processSteadyBlocks (benchmark::State& state)
{
    DenseProcessor dense ((int) state.range (0));
    for (auto _ : state)
        dense.processOneBlock();
    benchmark::DoNotOptimize (dense.midi.data.getRawDataPointer());
}

// Every iteration plays the block at a slot change: the position jumps back to just before the
// boundary, and the slot under the playhead is marked stale the way the editor does after an edit.
void processSlotChangeBlock (benchmark::State& state)
{
    DenseProcessor dense ((int) state.range (0));
    const double beforeBoundary = 4.0 - 256.0 * 120.0 / (60.0 * 48000.0);
    for (auto _ : state)
    {
        state.PauseTiming();
        dense.playHead.ppq = beforeBoundary;
        dense.processor.playheadSlot.store (-1);
        state.ResumeTiming();
        dense.processOneBlock();
    }
}
} // namespace

BENCHMARK (processSteadyBlocks)->Arg (64)->Arg (512);
BENCHMARK (processSlotChangeBlock)->Arg (512);
