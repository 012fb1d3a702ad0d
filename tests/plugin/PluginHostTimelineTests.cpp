// Host timelines through the built VST3, where the host's sample position says little or something
// else than its blocks: one that follows the host's rounded positions (Ardour's shape), one that
// stays 0, a transport running at another speed than its tempo, and a loop the host does not
// split at its end on the whole-sample grid. Every step plays once, at its sample.
#include "HostedPluginTest.h"
#include "HostedSongState.h"

#include <cmath>
#include <functional>

namespace
{
// Kicks on the beats and closed hats on every sixteenth.
const juce::String kicksAndHats
    = R"({"sections": [{"name": "Beat", "sequence": [{"name": "Beat", "instruments": {"BD": "x...x...x...x...", "CH": "xxxxxxxxxxxxxxxx"}}]}]})";

// What the host reports for one block.
struct Report
{
    int samples;
    double ppq;
    juce::int64 time;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

class ReplayingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setPpqPosition (current.ppq);
        info.setTimeInSamples (current.time);
        info.setIsLooping (current.looping);
        if (current.looping)
            info.setLoopPoints (LoopPoints { current.loopStart, current.loopEnd });
        return info;
    }

    double bpm = 120.0;
    Report current { 0, 0.0, 0 };
};

constexpr double grid = 1.0 / 1920.0;

struct TimelineCase
{
    const char* name;
    double rate, bpm;
    std::vector<Report> (*blocks)();
    // Where each hat (note 42) lies, by its index from the first: a sample, and how far off it may be.
    double (*hatAt) (int index);
    double tolerance;
    int hats; // how many the run plays
};

const TimelineCase timelineCases[] = {
    { "a sample position following the rounded positions, blocks of 256 and 64", 48000.0, 120.0,
      [] {
          std::vector<Report> blocks;
          juce::int64 at = 0;
          for (int i = 0; at + 256 <= 2 * 96000; ++i) // the last block ends by the third bar line
          {
              const int n = i % 3 == 2 ? 64 : 256;
              const double ppq = std::round ((double) at / 24000.0 / grid) * grid;
              blocks.push_back ({ n, ppq, (juce::int64) std::llround (ppq * 24000.0) });
              at += n;
          }
          return blocks;
      },
      [] (int i) { return 6000.0 * i; }, 0.0, 32 },
    { "a sample position that stays 0, rounded positions, blocks of 7 from beat 0.2496", 48000.0, 120.0,
      [] {
          std::vector<Report> blocks;
          for (juce::int64 at = 5990; at < 5990 + 48000; at += 7)
              blocks.push_back ({ 7, std::round ((double) at / 24000.0 / grid) * grid, 0 });
          return blocks;
      },
      [] (int i) { return 10.0 + 6000.0 * i; }, 13.0, 8 },
    { "a transport at half speed, its sample position at that speed", 48000.0, 120.0,
      [] {
          std::vector<Report> blocks;
          for (juce::int64 at = 0; at < 4 * 48000; at += 512)
              blocks.push_back ({ 512, 0.5 * (double) at / 24000.0, at / 2 });
          return blocks;
      },
      [] (int i) { return 12000.0 * i; }, 1.0, 16 },
    { "a transport at one and a half times the speed, its sample position in step", 48000.0, 120.0,
      [] {
          std::vector<Report> blocks;
          for (juce::int64 at = 0; at < 64000; at += 512)
              blocks.push_back ({ 512, 1.5 * (double) at / 24000.0, at });
          return blocks;
      },
      [] (int i) { return 4000.0 * i; }, 1.0, 16 },
    // 128 bpm at 44.1 kHz: the loop [4, 8) runs from half-way between samples 82,687 and 82,688
    // to sample 165,375; each pass is the 82,687 whole samples from 82,688.
    { "a loop the host does not split, on the whole-sample grid", 44100.0, 128.0,
      [] {
          std::vector<Report> blocks;
          constexpr double perSample = 128.0 / (60.0 * 44100.0);
          for (juce::int64 t = 0, i = 0; i < 12; ++i, t = (t + 16384) % 82687)
              blocks.push_back ({ 16384, (double) (82688 + t) * perSample, 82688 + t, true, 4.0, 8.0 });
          return blocks;
      },
      [] (int i) {
          // Sixteen hats a pass, each at the first whole sample at or after its step.
          constexpr double samplesPerBeat = 60.0 * 44100.0 / 128.0;
          const int pass = i / 16, step = i % 16;
          return (double) pass * 82687.0 + std::ceil ((4.0 + 0.25 * step) * samplesPerBeat) - 82688.0;
      },
      1.0, 39 },
};

using PluginHostTimelineTest = HostedPluginTest;

TEST_F (PluginHostTimelineTest, EveryStepPlaysOnceAtItsSampleWhateverTheSamplePositionSays)
{
    for (const auto& c : timelineCases)
    {
        SCOPED_TRACE (c.name);
        const auto blocks = c.blocks();
        const auto host = loadDravo (c.rate, 16384);
        ASSERT_NE (host, nullptr);
        host->setState (hostStateWithSong (kicksAndHats));
        ReplayingPlayHead playHead;
        playHead.bpm = c.bpm;
        host->getPlugin()->setPlayHead (&playHead);
        for (const auto& block : blocks)
        {
            playHead.current = block;
            host->processBlock (block.samples);
        }
        host->getPlugin()->setPlayHead (&host->getTransport());

        std::vector<juce::int64> hats;
        std::string text;
        for (const auto& event : host->getOutputEvents())
        {
            text += std::to_string (event.samplePosition) + ": " + event.message.getDescription().toStdString() + "\n";
            if (event.message.isNoteOn() && event.message.getNoteNumber() == 42)
                hats.push_back (event.samplePosition);
        }
        ASSERT_EQ ((int) hats.size(), c.hats) << text;
        for (size_t i = 0; i < hats.size(); ++i)
            EXPECT_NEAR ((double) hats[i], c.hatAt ((int) i), c.tolerance) << "hat " << i << "\n" << text;
    }
}
} // namespace
