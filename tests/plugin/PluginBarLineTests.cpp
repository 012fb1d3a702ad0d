// The step a bar line starts belongs to the block the host starts on it: where the bar line falls
// between two samples, to the block that starts within a sample after it, which plays it at its
// first sample under the section and mutes the host gives that block. Hosts whose positions stray
// from their count of samples for a lead-in or one block and then keep to it again are followed
// again, and so are Ardour's positions rounded to 1/1920 beat after a tempo change it reported off
// its own map. Each host timeline is played through the built VST3 block by block and compared
// with where its own time line puts every beat.
#include "HostedPluginTest.h"
#include "HostedSongState.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace
{
const char* const sectionId = "activeChainSlot";
constexpr float stepOfSection = 1.0f / 32; // 32 sections a host can choose, then Auto-Advance
constexpr int kick = 36, snare = 38;

// Down kicks and Snare snares on every beat; Snare plays first.
const juce::String twoSections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 1, "sections": [
    {"name": "Down", "speed": 2, "humanize": 0, "sequence": [{"name": "d", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Snare", "speed": 2, "humanize": 0, "sequence": [{"name": "s", "instruments": {"SN": "x...x...x...x..."}}]}]})";

// The host's own time line: the run's sample s lies at beat (s - zero) at bpm, from changeBeat on
// at laterBpm.
struct TimeLine
{
    double rate, bpm;
    double zero = 0.0;
    double changeBeat = 1.0e9, laterBpm = 0.0;

    double samplesPerBeat (double tempo) const { return 60.0 * rate / tempo; }
    double sampleOf (double beat) const
    {
        if (beat <= changeBeat)
            return zero + beat * samplesPerBeat (bpm);
        return zero + changeBeat * samplesPerBeat (bpm) + (beat - changeBeat) * samplesPerBeat (laterBpm);
    }
    double beatAt (double sample) const
    {
        const double change = sampleOf (changeBeat);
        if (sample <= change)
            return (sample - zero) / samplesPerBeat (bpm);
        return changeBeat + (sample - change) / samplesPerBeat (laterBpm);
    }
    double tempoAt (double sample) const { return sample < sampleOf (changeBeat) ? bpm : laterBpm; }
};

struct Block
{
    juce::int64 start; // in the run
    int samples;
    double ppq = 0.0, bpm = 120.0;
    juce::int64 time = 0; // the host's sample position
    int section = -1; // the host chooses it with this block
    int muteSnare = -1; // the host moves Mute SN to this with the block
};

// Blocks of `size` from the run's sample `from` to `end`, cut at each of `cuts` too, each reported
// where the time line puts it, its sample position counted from beat 0 (0 before it).
std::vector<Block> blocksOf (const TimeLine& line, int size, juce::int64 end, std::vector<juce::int64> cuts = {}, juce::int64 from = 0)
{
    std::vector<Block> blocks;
    for (juce::int64 at = from; at < end;)
    {
        juce::int64 next = at + size;
        for (const auto cut : cuts)
            if (cut > at && cut < next)
                next = cut;
        blocks.push_back ({ at, (int) (next - at), line.beatAt ((double) at), line.tempoAt ((double) at),
                            std::max<juce::int64> (0, at - (juce::int64) line.zero) });
        at = next;
    }
    return blocks;
}

// Blocks cut on the 1/1920-beat grid every `ticks`, each starting at the sample after its tick (or
// the nearest) and reported at the tick.
std::vector<Block> onTickGrid (const TimeLine& line, int ticks, double toBeat, bool nearest)
{
    std::vector<double> beats;
    for (int tick = 0; tick / 1920.0 < toBeat; tick += ticks)
        beats.push_back (tick / 1920.0);
    std::vector<Block> blocks;
    for (size_t i = 0; i + 1 < beats.size(); ++i)
    {
        const auto sampleOf = [&] (double beat) {
            const double exact = line.sampleOf (beat);
            return (juce::int64) (nearest ? std::llround (exact) : (juce::int64) std::ceil (exact - 1.0e-9));
        };
        const auto start = sampleOf (beats[i]);
        blocks.push_back ({ start, (int) (sampleOf (beats[i + 1]) - start), beats[i], line.bpm, start });
    }
    return blocks;
}

Block& blockAt (std::vector<Block>& blocks, juce::int64 start)
{
    for (auto& block : blocks)
        if (block.start == start)
            return block;
    ADD_FAILURE() << "no block starts at " << start;
    return blocks.front();
}

// 44.1 kHz at 128 bpm: beat 4 lies half-way between samples 82,687 and 82,688, beat 8 on sample
// 165,375, beat 12 half-way again.
const TimeLine at44k128 { 44100.0, 128.0 };
constexpr juce::int64 beat4After = 82688, beat8 = 165375, beat12After = 248063;

std::vector<Block> choicesAtBarLines (std::vector<Block> blocks, juce::int64 first, juce::int64 second, juce::int64 third)
{
    blockAt (blocks, first).section = 0;
    blockAt (blocks, second).section = 1;
    blockAt (blocks, third).section = 0;
    return blocks;
}

std::vector<Block> tickGridChoices (int ticks, bool nearest)
{
    auto blocks = onTickGrid (at44k128, ticks, 13.0, nearest);
    for (auto& block : blocks)
        for (const auto& [beat, section] : { std::pair { 4.0, 0 }, std::pair { 8.0, 1 }, std::pair { 12.0, 0 } })
            if (block.ppq == beat)
                block.section = section;
    return blocks;
}

// 96 kHz at 120 bpm after an export's lead-in of 752 samples, reported as blocks of 512 and 240 at
// their positions rounded to the 1/1920-beat grid, then at exact positions.
const TimeLine leadIn96k { 96000.0, 120.0, 752.0 };

// 48 kHz, 120 bpm to beat 16, then 150: the block after the change is reported 4 samples ahead of
// the host's own map, the rest exactly (Ardour's report around a tempo change within a block).
const TimeLine tempoChange48k { 48000.0, 120.0, 0.0, 16.0, 150.0 };

// Blocks of `size` as Ardour 7.3 reports them: each at its position on the host's own map rounded
// to the nearest 1/1920 beat and the tempo at its first sample, its sample position counted from
// beat 0; an export first plays a lead-in of `leadIn` samples before beat 0, cut at 0 and again
// where the run's count reaches the next whole block.
std::vector<Block> asArdourReports (const TimeLine& line, int size, juce::int64 end, int leadIn)
{
    std::vector<Block> blocks;
    for (juce::int64 at = 0; at < end;)
    {
        const juce::int64 next = at < leadIn ? leadIn : (at / size + 1) * size;
        // (Half a tick rounds up, as Ardour's whole-number arithmetic does.)
        const double beat = std::floor (line.beatAt ((double) at) * 1920.0 + 0.5 + 1.0e-6) / 1920.0;
        blocks.push_back ({ at, (int) (next - at), beat, line.tempoAt ((double) at), std::max<juce::int64> (0, at - leadIn) });
        at = next;
    }
    return blocks;
}

// The host chooses a section with the block that plays the beat's step.
void chooseAt (std::vector<Block>& blocks, const TimeLine& line, double beat, int section)
{
    const double exact = line.sampleOf (beat);
    for (size_t i = 0; i < blocks.size(); ++i)
        if ((double) blocks[i].start <= exact && exact < (double) (blocks[i].start + blocks[i].samples))
        {
            const bool atNext = exact > (double) (blocks[i].start + blocks[i].samples - 1) && i + 1 < blocks.size();
            blocks[atNext ? i + 1 : i].section = section;
            return;
        }
    ADD_FAILURE() << "no block plays beat " << beat;
}

// 48 kHz, 120 bpm to beat 16, then 150, as Ardour 7.3 plays it: an export's lead-in of 768 samples.
const TimeLine tempoChangeExport48k { 48000.0, 120.0, 768.0, 16.0, 150.0 };

struct BarLineCase
{
    const char* name;
    const TimeLine& line;
    std::vector<Block> (*blocks)();
    double checkFromBeat, checkToBeat;
};

const BarLineCase barLineCases[] = {
    { "whole-sample positions, a block at the sample after each bar line that chooses a section", at44k128,
      [] {
          return choicesAtBarLines (blocksOf (at44k128, 512, 270000, { beat4After, beat8, beat12After }), beat4After, beat8, beat12After);
      },
      0.0, 12.5 },
    { "whole-sample positions, a block a sample before the bar lines between samples", at44k128,
      [] {
          return choicesAtBarLines (blocksOf (at44k128, 512, 270000, { beat4After - 1, beat8, beat12After - 1 }), beat4After - 1, beat8,
                                    beat12After - 1);
      },
      0.0, 12.5 },
    { "whole-sample positions, a mute with the block after the bar line", at44k128,
      [] {
          auto blocks = blocksOf (at44k128, 512, 270000, { beat4After, beat8 });
          blockAt (blocks, beat4After).muteSnare = 1;
          blockAt (blocks, beat8).muteSnare = 0;
          return blocks;
      },
      0.0, 12.5 },
    { "blocks every 48 ticks at the sample after each", at44k128, [] { return tickGridChoices (48, false); }, 0.0, 12.5 },
    { "blocks every 20 ticks at the sample after each", at44k128, [] { return tickGridChoices (20, false); }, 0.0, 12.5 },
    { "blocks every 256 ticks at the sample after each", at44k128, [] { return tickGridChoices (256, false); }, 0.0, 12.5 },
    { "blocks every 48 ticks at the nearest sample", at44k128, [] { return tickGridChoices (48, true); }, 0.0, 12.5 },
    { "a lead-in of 512 and 240 samples at rounded positions, then exact ones", leadIn96k,
      [] {
          std::vector<Block> blocks { { 0, 512, -0.015625, 120.0, 0 }, { 512, 240, -10.0 / 1920.0, 120.0, 0 } };
          for (auto& block : blocksOf (leadIn96k, 512, 752 + 1400000, {}, 752))
              blocks.push_back (block);
          blockAt (blocks, 752).section = 0;
          blockAt (blocks, 752 + 192000).section = 1;
          blockAt (blocks, 752 + 384000).section = 0;
          blockAt (blocks, 752 + 576000).section = 1;
          return blocks;
      },
      0.0, 14.0 },
    { "one block after a tempo change reported off the host's map, then exact ones", tempoChange48k,
      [] {
          constexpr juce::int64 bar5 = 460800, bar6 = 537600;
          auto blocks = blocksOf (tempoChange48k, 999, 700000, { 640, bar5, bar6 });
          for (auto& block : blocks)
              if ((double) block.start > tempoChange48k.sampleOf (16.0))
              {
                  block.ppq += 4.0 * 150.0 / (60.0 * 48000.0);
                  block.time += 4; // (its sample position follows its positions)
                  break;
              }
          blockAt (blocks, bar5).section = 0;
          blockAt (blocks, bar6).section = 1;
          return blocks;
      },
      17.0, 28.0 },
    // Ardour reports the block after the change at 16.032291667 where its map puts it at 16.032031.
    { "Ardour's roll around a tempo change: blocks of 999, positions rounded to 1/1920 beat", tempoChange48k,
      [] {
          auto blocks = asArdourReports (tempoChange48k, 999, 700000, 0);
          chooseAt (blocks, tempoChange48k, 20.0, 0);
          chooseAt (blocks, tempoChange48k, 24.0, 1);
          return blocks;
      },
      0.0, 28.0 },
    // Its export: 16.013541667 where its map puts it at 16.013333.
    { "Ardour's export around a tempo change: blocks of 1,024 after a lead-in, positions rounded to 1/1920 beat", tempoChangeExport48k,
      [] {
          auto blocks = asArdourReports (tempoChangeExport48k, 1024, 700000, 768);
          chooseAt (blocks, tempoChangeExport48k, 20.0, 0);
          chooseAt (blocks, tempoChangeExport48k, 24.0, 1);
          return blocks;
      },
      0.0, 28.0 },
    // Ardour 7.3's export at 44.1 kHz and 128 bpm cuts blocks of 1,024 from sample 256 on and
    // reports each on the nearest tick: the block at 248,064 starts 1.5 samples after beat 12 and
    // is reported on it, the one at 578,816 3.5 samples after beat 28; a Section lane's points on
    // those bar lines take effect with those blocks.
    { "Ardour's export at 44.1 kHz: blocks of 1,024 reported on the nearest tick, a few samples after the bar lines", at44k128,
      [] {
          auto blocks = blocksOf (at44k128, 1024, 700000, { 256 });
          for (auto& block : blocks)
              block.ppq = std::floor (block.ppq * 1920.0 + 0.5) / 1920.0;
          blockAt (blocks, 248064).section = 0;
          blockAt (blocks, 578816).section = 1;
          return blocks;
      },
      0.0, 31.0 },
};

class ReplayingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (current.bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setPpqPosition (current.ppq);
        info.setTimeInSamples (current.time);
        return info;
    }

    Block current { 0, 0 };
};

struct Hit
{
    int note;
    juce::int64 sample;
    bool exactly; // at that sample: a whole sample's, or a step moved onto the first sample of the block after it
};

// Where the host's time line puts each beat's hit: at its sample (a beat half-way between two
// samples at either), or where it lies within a sample before a block, or before a block the host
// reports on the beat, at that block's first sample; the drum is that of the section the host
// gave the block, unless the block mutes it.
std::vector<Hit> expectedHits (const BarLineCase& c, const std::vector<Block>& blocks)
{
    std::vector<Hit> hits;
    for (double beat = std::ceil (c.checkFromBeat); beat < c.checkToBeat; beat += 1.0)
    {
        const double exact = c.line.sampleOf (beat);
        size_t owner = 0;
        while (owner + 1 < blocks.size() && (double) blocks[owner + 1].start <= exact)
            ++owner;
        const auto& block = blocks[owner];
        const bool atBlockStart
            = owner + 1 < blocks.size() && (exact > (double) (block.start + block.samples - 1) || blocks[owner + 1].ppq == beat);
        if (atBlockStart)
            ++owner;
        int section = 1;
        bool muted = false;
        for (size_t i = 0; i <= owner; ++i)
        {
            section = blocks[i].section >= 0 ? blocks[i].section : section;
            muted = blocks[i].muteSnare >= 0 ? blocks[i].muteSnare > 0 : muted;
        }
        if (section == 1 && muted)
            continue;
        // (One on a whole sample plays there.)
        hits.push_back ({ section == 0 ? kick : snare, atBlockStart ? blocks[owner].start : (juce::int64) std::floor (exact),
                          atBlockStart || exact == std::floor (exact) });
    }
    return hits;
}

using PluginBarLineTest = HostedPluginTest;

TEST_F (PluginBarLineTest, EachBarLinesStepPlaysWithTheBlockTheHostStartsOnItWhateverTheCut)
{
    for (const auto& c : barLineCases)
    {
        SCOPED_TRACE (c.name);
        const auto blocks = c.blocks();
        const auto host = loadDravo (c.line.rate, 16384);
        ASSERT_NE (host, nullptr);
        host->setState (hostStateWithSong (twoSections));
        ASSERT_TRUE (host->setParameterNormalised (sectionId, stepOfSection));
        ReplayingPlayHead playHead;
        host->getPlugin()->setPlayHead (&playHead);
        for (const auto& block : blocks)
        {
            if (block.section >= 0)
            {
                ASSERT_TRUE (host->setParameterNormalised (sectionId, (float) block.section * stepOfSection));
            }
            if (block.muteSnare >= 0)
            {
                ASSERT_TRUE (host->setParameterNormalised ("muteSN", (float) block.muteSnare));
            }
            playHead.current = block;
            host->processBlock (block.samples);
        }
        host->getPlugin()->setPlayHead (&host->getTransport());

        const auto expected = expectedHits (c, blocks);
        const auto from = (juce::int64) c.line.sampleOf (c.checkFromBeat - 0.5), to = (juce::int64) c.line.sampleOf (c.checkToBeat);
        std::vector<Hit> played;
        std::ostringstream text;
        for (const auto& event : host->getOutputEvents())
            if (event.message.isNoteOn() && event.samplePosition >= from && event.samplePosition < to)
            {
                played.push_back ({ event.message.getNoteNumber(), event.samplePosition, false });
                text << event.samplePosition << ": " << event.message.getNoteNumber() << "\n";
            }
        ASSERT_EQ (played.size(), expected.size()) << text.str();
        for (size_t i = 0; i < played.size(); ++i)
        {
            EXPECT_EQ (played[i].note, expected[i].note) << "hit " << i << " at " << played[i].sample << "\n" << text.str();
            // A beat between two samples plays at either.
            EXPECT_LE (played[i].sample - expected[i].sample, expected[i].exactly ? 0 : 1) << "hit " << i;
            EXPECT_GE (played[i].sample - expected[i].sample, 0) << "hit " << i;
        }
    }
}
} // namespace
