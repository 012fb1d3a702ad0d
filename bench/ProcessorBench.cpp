// Cost of the whole audio callback for a dense song under Auto-Advance: eight sections of four
// patterns that each last one bar, so the chain slot changes at every bar line, at 48 kHz.
// Figures side by side, per block and each timed on its own (the blocks between are played
// untimed): a steady block (no slot change), a steady block in which a step starts (its notes
// are what a slot-change block always holds, as every slot starts with a step), a block in which
// the slot changes, and the slowest block of two whole passes through the song. Goals: a
// slot-change block at most 3 times a steady block of the same size, and no block of the song
// above 20 microseconds. Then the song's blocks from one sample to 4096 beside the bare plug-in's,
// and last the song at "1/32" beside a bare one-row JUCE MIDI plug-in, both prepared and playing
// as a host runs them.
#include "bench/BenchmarkHome.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"
#include "bench/one_row/OneRowMidiProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double tempo = 120.0;
constexpr int numSections = 8;
constexpr int patternsPerSection = 4;
constexpr double beatsPerBar = 4.0;

class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        return info;
    }

    double ppq = 0.0;
};

// Six rows of 32 steps, a ratchet on every other step, chance 50 everywhere; every pattern has
// its own name and accent, so none shares another's parse.
SongMode::SectionedProject denseSong()
{
    SongMode::SectionedProject song;
    for (int s = 0; s < numSections; ++s)
    {
        SongMode::Section section;
        section.name = "Section " + juce::String (s + 1);
        for (int p = 0; p < patternsPerSection; ++p)
        {
            std::string dense;
            for (int step = 0; step < 32; ++step)
                dense += step == (s * patternsPerSection + p) % 32 ? "a" : (step % 2 == 0 ? "3" : "x");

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

using Clock = std::chrono::steady_clock;

struct DenseProcessor
{
    // bare: a fresh instance playing its default song with every control at 0.
    explicit DenseProcessor (int blockSize, bool bare = false) : audio (2, blockSize)
    {
        BenchmarkHome::instance();
        if (! bare)
        {
            processor.liveModel.setSectionedProject (denseSong());
            processor.sectionParameter->setValue (1.0f); // Auto-Advance
            for (const char* id : { Dravo::ParameterIds::humanize, Dravo::ParameterIds::drift, Dravo::ParameterIds::chaos })
                processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
        }
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (64 * 1024);
    }

    double blockBeats() const { return audio.getNumSamples() * tempo / (60.0 * sampleRate); }

    // Whether the block about to be played crosses a multiple of the length: a bar line (a slot
    // change) or a step (a quarter beat at this speed).
    bool nextBlockCrosses (double length) const
    {
        return std::floor (playHead.ppq / length) != std::floor ((playHead.ppq + blockBeats()) / length);
    }

    bool nextBlockChangesSlot() const { return nextBlockCrosses (beatsPerBar); }
    bool nextBlockStartsAStep() const { return nextBlockCrosses (0.25) && ! nextBlockChangesSlot(); }

    void processOneBlock()
    {
        midi.clear();
        processor.processBlock (audio, midi);
        playHead.ppq += blockBeats();
    }

    double timeOneBlock()
    {
        const auto start = Clock::now();
        processOneBlock();
        return std::chrono::duration<double> (Clock::now() - start).count();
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
    {
        while (dense.nextBlockChangesSlot())
            dense.processOneBlock();
        state.SetIterationTime (dense.timeOneBlock());
    }
    benchmark::DoNotOptimize (dense.midi.data.getRawDataPointer());
}

void processStepBlocks (benchmark::State& state)
{
    DenseProcessor dense ((int) state.range (0));
    for (auto _ : state)
    {
        while (! dense.nextBlockStartsAStep())
            dense.processOneBlock();
        state.SetIterationTime (dense.timeOneBlock());
    }
    benchmark::DoNotOptimize (dense.midi.data.getRawDataPointer());
}

void processSlotChangeBlock (benchmark::State& state)
{
    DenseProcessor dense ((int) state.range (0));
    for (auto _ : state)
    {
        while (! dense.nextBlockChangesSlot())
            dense.processOneBlock();
        state.SetIterationTime (dense.timeOneBlock());
    }
    benchmark::DoNotOptimize (dense.midi.data.getRawDataPointer());
}

// Every iteration plays the whole song twice, block by block; its time is the slowest block's.
// Beside it, averaged over the iterations: the slowest block in which the slot changed, and the
// time that 999 blocks in 1000 stay under (a single slowest block on a shared machine also
// catches the moments the system took the processor away). The very first block of the instance
// runs on cold caches and is reported on its own; one untimed pass follows it.
void processDenseSongSlowestBlock (benchmark::State& state)
{
    DenseProcessor dense ((int) state.range (0));
    const auto blocksPerPass = (int) std::ceil (numSections * patternsPerSection * beatsPerBar / dense.blockBeats());
    const double firstBlock = dense.timeOneBlock();
    for (int block = 1; block < blocksPerPass; ++block)
        dense.processOneBlock();

    std::vector<double> times ((size_t) (2 * blocksPerPass));
    double slowestSlotChanges = 0.0, percentiles = 0.0;
    for (auto _ : state)
    {
        double slowestSlotChange = 0.0;
        for (auto& time : times)
        {
            const bool changesSlot = dense.nextBlockChangesSlot();
            time = dense.timeOneBlock();
            if (changesSlot)
                slowestSlotChange = std::max (slowestSlotChange, time);
        }
        slowestSlotChanges += slowestSlotChange;

        std::sort (times.begin(), times.end());
        percentiles += times[times.size() * 999 / 1000];
        state.SetIterationTime (times.back());
    }

    const auto perIteration = [&state] (double seconds) { return seconds * 1.0e6 / (double) state.iterations(); };
    state.counters["slotChangeSlowest_us"] = perIteration (slowestSlotChanges);
    state.counters["p99.9_us"] = perIteration (percentiles);
    state.counters["firstBlock_us"] = firstBlock * 1.0e6;
    state.counters["blocks/pass"] = blocksPerPass;
}

// The dense song with humanize, drift and chaos at 1 (every hit moved, many of them waiting for a
// later block, the steps just past each block's end rendered ahead) beside its yardstick, the
// bare plug-in: a fresh instance playing its default song with every control at 0, through the
// same blocks. Each iteration plays a bar with each, block by block; the time is the dense
// song's mean block. Goal (the yardsticks counter): at most 3 bare blocks at the buffer sizes
// played live (up to 512 samples), at most 5 at 4096, where one block holds eight steps of six
// ratcheted rows.
void processDenseSongBesideBarePlugin (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    DenseProcessor dense (blockSize), bare (blockSize, true);
    const int blocksPerBar = std::max (1, (int) std::lround (beatsPerBar / dense.blockBeats()));

    const auto meanBlock = [blocksPerBar] (DenseProcessor& player) {
        const auto start = Clock::now();
        for (int block = 0; block < blocksPerBar; ++block)
            player.processOneBlock();
        return std::chrono::duration<double> (Clock::now() - start).count() / blocksPerBar;
    };

    double denseTotal = 0.0, bareTotal = 0.0;
    for (auto _ : state)
    {
        const double denseBlock = meanBlock (dense);
        denseTotal += denseBlock;
        bareTotal += meanBlock (bare);
        state.SetIterationTime (denseBlock);
    }
    benchmark::DoNotOptimize (dense.midi.data.getRawDataPointer());

    state.counters["dense_us"] = denseTotal * 1.0e6 / (double) state.iterations();
    state.counters["bare_us"] = bareTotal * 1.0e6 / (double) state.iterations();
    state.counters["yardsticks"] = bareTotal > 0.0 ? denseTotal / bareTotal : 0.0;
}
// A processor prepared as a host prepares one (rate and block size, prepareToPlay, a play head)
// and played block by block from the host's position 0.
struct PreparedPlayer
{
    PreparedPlayer (juce::AudioProcessor& p, int blockSize) : processor (p), audio (2, blockSize)
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (64 * 1024);
    }

    double playBlocks (int count)
    {
        const auto start = Clock::now();
        for (int block = 0; block < count; ++block)
        {
            midi.clear();
            processor.processBlock (audio, midi);
            playHead.ppq += audio.getNumSamples() * tempo / (60.0 * sampleRate);
        }
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    juce::AudioProcessor& processor;
    BenchPlayHead playHead;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

// The dense song at "1/32" with its first section chosen (its knobs picked every block), beside
// the bare one-row plug-in stepping at the same rate, through the same blocks: runs of 50 blocks
// of each in turn, 20,000 blocks of each in all. The time is the song's mean block. Called
// directly, the bare processor costs a few nanoseconds: this is the processor's own share, for
// profiling. The goal (at most 1.1 bare blocks) is read where a host runs both, in
// dravo_hosted_bench (HostedProcessorBench.cpp).
void processDenseSongBesideOneRowPlugin (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BenchmarkHome::instance();
    DravoAudioProcessor dravo;
    dravo.liveModel.setSectionedProject (denseSong());
    dravo.sectionParameter->setValue (0.0f); // the first section, chosen
    for (const char* id :
         { Dravo::ParameterIds::humanize, Dravo::ParameterIds::drift, Dravo::ParameterIds::chaos, Dravo::ParameterIds::speed })
        dravo.parameters.getParameter (id)->setValueNotifyingHost (1.0f); // speed 1: "1/32"
    OneRowMidiProcessor bare (0.125);
    PreparedPlayer song (dravo, blockSize), yardstick (bare, blockSize);

    constexpr int run = 50;
    double songTotal = 0.0, bareTotal = 0.0;
    for (auto _ : state)
    {
        const double songRun = song.playBlocks (run);
        songTotal += songRun;
        bareTotal += yardstick.playBlocks (run);
        state.SetIterationTime (songRun / run);
    }
    benchmark::DoNotOptimize (song.midi.data.getRawDataPointer());
    benchmark::DoNotOptimize (yardstick.midi.data.getRawDataPointer());

    const auto blocks = (double) state.iterations() * run;
    state.counters["song_us"] = songTotal * 1.0e6 / blocks;
    state.counters["bare_us"] = bareTotal * 1.0e6 / blocks;
    state.counters["yardsticks"] = bareTotal > 0.0 ? songTotal / bareTotal : 0.0;
}
} // namespace

BENCHMARK (processSteadyBlocks)->Arg (64)->Arg (512)->Arg (1024)->UseManualTime();
// The blocks played untimed between two timed ones would make an automatic iteration count run
// for minutes: a fixed count of slot changes (a few passes through the song) is enough.
BENCHMARK (processStepBlocks)->Arg (64)->Arg (512)->Arg (1024)->UseManualTime()->Iterations (20000);
BENCHMARK (processSlotChangeBlock)->Arg (64)->Arg (512)->Arg (1024)->UseManualTime()->Iterations (2000);
BENCHMARK (processDenseSongSlowestBlock)->Arg (512)->UseManualTime()->Iterations (20);
BENCHMARK (processDenseSongBesideBarePlugin)->Arg (1)->Arg (64)->Arg (512)->Arg (4096)->UseManualTime()->Iterations (16);
BENCHMARK (processDenseSongBesideOneRowPlugin)->Arg (512)->UseManualTime()->Iterations (400);
