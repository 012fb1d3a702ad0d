// The audio thread's cost where a host runs it: the built VST3, loaded through JUCE's VST3 hosting
// and prepared as a host prepares it, plays the dense song at "1/32" with its first section chosen
// (humanize, drift and chaos at 1), beside its yardstick, a bare one-row JUCE MIDI plug-in built
// as a VST3 of its own (bench/one_row), stepping at the same rate, through the same host and the
// same blocks of 512 samples at 48 kHz and 120 bpm. Runs of 50 blocks of each in turn, 20,000
// blocks of each in all; the time is the song's mean block. Goal (the yardsticks counter, and its
// median over the runs): at most 1.1 bare blocks. Then the same beside the bare plug-in striking
// six notes on each step, about as many notes as the song plays: what is left is the song's own
// work, the host's handling of its notes aside.
//
// Processor time swings with the machine's load; instructions do not. Under callgrind
// (tools/hosted-block-instructions.sh) each case also counts a stretch of blocks of each plug-in
// alone, after its timed runs; the macros below do nothing outside valgrind.
#include "HeadlessPluginHost.h"
#include "bench/one_row/OneRowMidiProcessor.h"
#include "engine/pattern/DrumTables.h"
#include "tests/plugin/HostedSongState.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DRAVO_COUNT_INSTRUCTIONS 1
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Eight sections of four patterns, six rows of 32 steps, a ratchet on every other step, chance 50
// everywhere; every pattern has its own accent.
juce::String denseSongJson()
{
    juce::String sections;
    for (int s = 0; s < 8; ++s)
    {
        juce::String patterns;
        for (int p = 0; p < 4; ++p)
        {
            juce::String steps, chances;
            for (int step = 0; step < 32; ++step)
            {
                steps << (step == (s * 4 + p) % 32 ? "a" : (step % 2 == 0 ? "3" : "x"));
                chances << (step == 0 ? "" : ", ") << "50";
            }
            juce::String instruments, probabilities;
            for (const char* row : Dravo::instrumentCodes)
            {
                instruments << (instruments.isEmpty() ? "" : ", ") << "\"" << row << "\": \"" << steps << "\"";
                probabilities << (probabilities.isEmpty() ? "" : ", ") << "\"" << row << "\": [" << chances << "]";
            }
            patterns << (p == 0 ? "" : ", ") << "{\"name\": \"dense " << s << "-" << p << "\", \"instruments\": {" << instruments
                     << "}, \"probabilities\": {" << probabilities << "}}";
        }
        sections << (s == 0 ? "" : ", ") << "{\"name\": \"Section " << (s + 1) << "\", \"sequence\": [" << patterns << "]}";
    }
    return "{\"sections\": [" + sections + "]}";
}

// A fresh temporary home for the whole program: nothing measured here reads or writes the real one.
struct TemporaryHome
{
    TemporaryHome()
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { folder.deleteRecursively(); }

    juce::File folder {
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dravo-bench-" + juce::Uuid().toString())
    };
};

std::unique_ptr<HeadlessPluginHost> hostPlaying (const juce::String& bundle)
{
    auto host = std::make_unique<HeadlessPluginHost>();
    if (host->load (HeadlessPluginHost::normaliseBundlePath (bundle).getFullPathName()).failed()
        || host->prepare (sampleRate, blockSize).failed())
        return nullptr;
    host->getTransport().setTempo (120.0);
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    return host;
}

double playBlocks (HeadlessPluginHost& host, int count, double& noteOns)
{
    host.clearOutputEvents();
    const auto start = std::chrono::steady_clock::now();
    for (int block = 0; block < count; ++block)
        host.processBlock (blockSize);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    for (const auto& event : host.getOutputEvents())
        noteOns += event.message.isNoteOn() ? 1.0 : 0.0;
    return seconds;
}

// Under callgrind: the instructions of `blocks` blocks alone, dumped under the given name.
void countBlocks (HeadlessPluginHost& host, int blocks, const std::string& countedAs)
{
#if DRAVO_COUNT_INSTRUCTIONS
    if (! RUNNING_ON_VALGRIND)
        return;
    double noteOns = 0.0;
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    playBlocks (host, blocks, noteOns);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT (countedAs.c_str());
#else
    juce::ignoreUnused (host, blocks, countedAs);
#endif
}

void hostedDenseSongBesideBarePlugin (benchmark::State& state, int notesPerStep, const char* name)
{
    static TemporaryHome home;
    // DRAVO_BENCH_BUNDLE: another build of the plug-in, to read two builds against the same yardstick.
    const auto* otherBuild = std::getenv ("DRAVO_BENCH_BUNDLE");
    const auto song = hostPlaying (otherBuild != nullptr ? otherBuild : DRAVO_VST3_BUNDLE);
    const auto bare = hostPlaying (DRAVO_ONE_ROW_VST3_BUNDLE);
    if (song == nullptr || bare == nullptr)
    {
        state.SkipWithError ("a bundle does not load");
        return;
    }
    song->setState (hostStateWithSong (denseSongJson()));
    bare->setParameterNormalised ("notes", OneRowMidiProcessor::notesValue (notesPerStep));
    song->setParameterNormalised ("activeChainSlot", 0.0f); // the first section, chosen
    for (const char* id : { "humanize", "drift", "chaos", "speed" })
        song->setParameterNormalised (id, 1.0f); // speed 1: "1/32"
    double songNotes = 0.0, bareNotes = 0.0;
    playBlocks (*song, 200, songNotes);
    playBlocks (*bare, 200, bareNotes);
    songNotes = bareNotes = 0.0;

    constexpr int run = 50;
    double songTotal = 0.0, bareTotal = 0.0;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        const double songRun = playBlocks (*song, run, songNotes);
        const double bareRun = playBlocks (*bare, run, bareNotes);
        songTotal += songRun;
        bareTotal += bareRun;
        ratios.push_back (bareRun > 0.0 ? songRun / bareRun : 0.0);
        state.SetIterationTime (songRun / run);
    }
    std::sort (ratios.begin(), ratios.end());

    const auto blocks = (double) state.iterations() * run;
    state.counters["song_us"] = songTotal * 1.0e6 / blocks;
    state.counters["bare_us"] = bareTotal * 1.0e6 / blocks;
    state.counters["yardsticks"] = bareTotal > 0.0 ? songTotal / bareTotal : 0.0;
    // On a busy machine the median of the runs' own ratios (each run beside the next one of the
    // yardstick) is the figure that stays put.
    state.counters["yardsticks_median"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["song_noteOns"] = songNotes / blocks; // a block's, on average
    state.counters["bare_noteOns"] = bareNotes / blocks;

    constexpr int countedBlocks = 2000;
    countBlocks (*song, countedBlocks, std::string (name) + " song " + std::to_string (countedBlocks));
    countBlocks (*bare, countedBlocks, std::string (name) + " bare " + std::to_string (countedBlocks));
}
} // namespace

BENCHMARK_CAPTURE (hostedDenseSongBesideBarePlugin, OneRowPlugin, 1, "one-note")->UseManualTime()->Iterations (400);
BENCHMARK_CAPTURE (hostedDenseSongBesideBarePlugin, BarePluginPlayingAsManyNotes, 6, "six-notes")->UseManualTime()->Iterations (400);
BENCHMARK_MAIN();
