// Hosts that report each block's position rounded to the nearest 1/1920-beat tick (Ardour 7.3)
// while their sample positions are exact. A Section point on a beat reaches the plug-in with the
// block the host starts within half a tick after it, which the host reports on the beat: the new
// section's downbeat plays once, with that block, and nothing of the old section plays there,
// whatever the rate, the block size, how a lead-in was cut, or whether the host then holds its
// position.
#include "engine/processor/DravoAudioProcessor.h"

#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr double ticksPerBeat = 1920.0;

// One block as the host hands it over: where it starts in the run (in samples), what the host
// reports, and what it does with it.
struct Block
{
    juce::int64 start = 0;
    int samples = 0;
    double ppq = 0.0;
    juce::int64 time = 0; // the host's sample position
    int section = -1; // the host chooses this section with the block
    bool bypassed = false;
    bool stopped = false; // the transport stands
};

// The host's line: beat 0 lies on the run's sample `zero`.
struct Line
{
    double rate, bpm;
    double zero = 0.0;

    double samplesPerBeat() const { return 60.0 * rate / bpm; }
    double sampleOf (double beat) const { return zero + beat * samplesPerBeat(); }
    double beatAt (double sample) const { return (sample - zero) / samplesPerBeat(); }
    // The first sample at or after the beat.
    juce::int64 firstSampleOf (double beat) const { return (juce::int64) std::ceil (sampleOf (beat) - 1.0e-6); }
    // The whole samples that lie within half a tick.
    int halfTickSamples() const { return (int) std::floor (0.5 * samplesPerBeat() / ticksPerBeat); }
    // Reported as Ardour does: on the nearest tick, half a tick up.
    double reported (double sample) const { return std::floor (beatAt (sample) * ticksPerBeat + 0.5 + 1.0e-9) / ticksPerBeat; }
};

// Blocks of `size` from the run's sample `from` to `end`, each reported on the nearest tick, the
// sample position counted from beat 0. Where blocks are cut at `cuts`, the blocks before each cut
// are whole ones that end at it (the odd rest comes first, right after the cut before).
std::vector<Block> blocksOf (const Line& line, int size, juce::int64 from, juce::int64 end, std::vector<juce::int64> cuts = {})
{
    std::sort (cuts.begin(), cuts.end());
    std::vector<Block> blocks;
    const auto add = [&] (juce::int64 at, juce::int64 next) {
        blocks.push_back ({ at, (int) (next - at), line.reported ((double) at), at - (juce::int64) line.zero });
    };
    juce::int64 at = from;
    for (const auto cut : cuts)
    {
        if (cut <= at || cut >= end)
            continue;
        if (const auto rest = (cut - at) % size; rest > 0)
        {
            add (at, at + rest);
            at += rest;
        }
        for (; at < cut; at += size)
            add (at, at + size);
    }
    for (; at < end; at = std::min (at + size, end))
        add (at, std::min (at + size, end));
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

// Section k plays row k on every beat; rows 0 to 4 play notes 36, 38, 43, 37 and 42.
SongMode::SectionedProject sectionsOfOneRowEach (int count)
{
    SongMode::SectionedProject song;
    for (int row = 0; row < count; ++row)
        song.sections.push_back (sectionWith ("S" + juce::String (row), { patternWith ("p", { { row, "x...x...x...x..." } }) }));
    return song;
}

std::vector<Message> play (const Line& line, const std::vector<Block>& blocks, int firstSection, int numSections)
{
    Harness h (line.rate, 4096);
    h.processor->liveModel.setSectionedProject (sectionsOfOneRowEach (numSections));
    h.selectSection (firstSection);
    h.playHead.bpm = line.bpm;
    h.playHead.hasTimeInSamples = true;
    std::vector<Message> messages;
    for (const auto& block : blocks)
    {
        if (block.section >= 0)
            h.selectSection (block.section);
        h.playHead.ppq = block.ppq;
        h.playHead.timeInSamples = block.time;
        h.samplesPlayed = block.start;
        h.playHead.playing = ! block.stopped;
        if (! block.bypassed)
        {
            h.playBlock (block.samples, messages);
            continue;
        }
        h.audio.setSize (2, block.samples, false, false, true);
        h.midi.clear();
        h.processor->processBlockBypassed (h.audio, h.midi);
        for (const auto meta : h.midi)
            if (const auto m = meta.getMessage(); m.isNoteOnOrOff())
                messages.emplace_back (block.start + meta.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity());
    }
    return messages;
}

int noteOfRow (int row)
{
    static const int notes[] = { 36, 38, 43, 37, 42 };
    return notes[row];
}

std::string describe (const std::vector<Message>& messages, juce::int64 from, juce::int64 to)
{
    std::ostringstream text;
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<0> (m) >= from && std::get<0> (m) < to)
            text << "  " << std::get<0> (m) << ": " << std::get<3> (m) << "\n";
    return text.str();
}

// Each beat from `firstBeat` to `lastBeat` plays one note-on, of the section sectionAt gives, at
// the beat's first sample or up to `lateBy(beat)` samples after it, and no other note-on plays in
// between.
void expectOneHitPerBeat (const Line& line, const std::vector<Message>& messages, int firstBeat, int lastBeat,
                          const std::function<int (int)>& sectionAt, const std::function<int (int)>& lateBy)
{
    const auto from = line.firstSampleOf (firstBeat - 0.5), to = line.firstSampleOf (lastBeat + 0.5);
    std::vector<std::pair<juce::int64, int>> ons;
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<0> (m) >= from && std::get<0> (m) < to)
            ons.emplace_back (std::get<0> (m), std::get<3> (m));
    ASSERT_EQ (ons.size(), (size_t) (lastBeat - firstBeat + 1)) << describe (messages, from, to);
    for (int beat = firstBeat; beat <= lastBeat; ++beat)
    {
        const auto& [sample, note] = ons[(size_t) (beat - firstBeat)];
        const auto first = line.firstSampleOf (beat);
        EXPECT_EQ (note, noteOfRow (sectionAt (beat))) << "beat " << beat << " at " << sample << "\n" << describe (messages, from, to);
        EXPECT_GE (sample, first) << "beat " << beat << "\n" << describe (messages, from, to);
        EXPECT_LE (sample, first + lateBy (beat)) << "beat " << beat << "\n" << describe (messages, from, to);
    }
}

const double rates[] = { 44100.0, 48000.0, 96000.0 };
const int blockSizes[] = { 32, 45, 256, 257, 1000, 2048, 4095, 4096 };
} // namespace

// A Section point on a beat: the block that brings it starts D samples after the beat's first
// sample, D from 0 to half a tick, and is reported on the beat (or, where D takes it past half a
// tick off the beat, on the tick after). One run per rate and block size moves the section at a
// beat for every D, twice.
TEST (TickRoundingHost, TheNewSectionsDownbeatPlaysOnceWithTheBlockThatBringsIt)
{
    for (const double rate : rates)
        for (const int size : blockSizes)
        {
            const Line line { rate, 128.0 };
            const int h = line.halfTickSamples();
            const int moves = 2 * (h + 1);
            const int firstMove = 3, lastBeat = firstMove + moves;
            SCOPED_TRACE ("at " + std::to_string ((int) rate) + " Hz in blocks of " + std::to_string (size));
            std::vector<juce::int64> cuts;
            std::vector<int> lateness ((size_t) lastBeat + 1, h);
            for (int k = 0; k < moves; ++k)
            {
                const int d = k % (h + 1);
                cuts.push_back (line.firstSampleOf (firstMove + k) + d);
                lateness[(size_t) (firstMove + k)] = d;
            }
            auto blocks = blocksOf (line, size, 0, line.firstSampleOf (lastBeat + 1.0), cuts);
            for (int k = 0; k < moves; ++k)
                blockAt (blocks, cuts[(size_t) k]).section = k % 2;
            const auto played = play (line, blocks, 1, 2);
            expectOneHitPerBeat (
                line, played, 1, lastBeat, [&] (int beat) { return beat < firstMove ? 1 : std::min (beat - firstMove, moves - 1) % 2; },
                [&] (int beat) { return lateness[(size_t) beat]; });
        }
}

// An export's lead-in cut into several blocks, each reported on the nearest tick, its sample
// position negative or held at 0; "Section" moves from S1 to S0 with the block reported at 0.
TEST (TickRoundingHost, ALeadInCutIntoBlocksStartsTheSongAtTheBlockReportedAtZero)
{
    for (const double rate : rates)
        for (const double bpm : { 120.0, 128.0, 173.0 })
            for (const int leadIn : { 333, 752, 1500, 5003 })
                for (const int size : { 64, 240, 512, 1024 })
                    for (const bool heldAtZero : { false, true })
                    {
                        const Line line { rate, bpm, (double) leadIn };
                        SCOPED_TRACE ("at " + std::to_string ((int) rate) + " Hz, " + std::to_string ((int) bpm) + " bpm, lead-in of "
                                      + std::to_string (leadIn) + " in blocks of " + std::to_string (size)
                                      + (heldAtZero ? ", sample position 0" : ""));
                        auto blocks = blocksOf (line, size, 0, leadIn, {});
                        for (auto& block : blocksOf (line, size, leadIn, line.firstSampleOf (9.0)))
                            blocks.push_back (block);
                        for (auto& block : blocks)
                            if (heldAtZero && block.time < 0)
                                block.time = 0;
                        blockAt (blocks, leadIn).section = 0;
                        const auto played = play (line, blocks, 1, 2);
                        // Nothing before the block reported at 0; its first sample plays S0's downbeat.
                        bool anyBefore = false;
                        for (const auto& m : played)
                            anyBefore = anyBefore || (std::get<1> (m) && std::get<0> (m) < leadIn);
                        EXPECT_FALSE (anyBefore) << describe (played, 0, leadIn);
                        // The song's grid on the host's line.
                        expectOneHitPerBeat (
                            line, played, 0, 8, [] (int) { return 0; }, [&] (int beat) { return beat == 0 ? 0 : line.halfTickSamples(); });
                    }
}

// S4 chosen with the block D1 samples after beat 20's first sample, then S3 with the block D2
// samples after beat 24's (44.1 kHz, 180 bpm): one downbeat at each bar line, never both
// sections'.
TEST (TickRoundingHost, TwoSectionsNeverBothPlayTheirDownbeatAtOneBarLine)
{
    const Line line { 44100.0, 180.0 };
    const int h = line.halfTickSamples();
    for (const int size : { 2048, 1000, 333 })
        for (int d1 = 0; d1 <= h; ++d1)
            for (int d2 = 0; d2 <= h; ++d2)
            {
                SCOPED_TRACE ("blocks of " + std::to_string (size) + ", S4 " + std::to_string (d1) + " and S3 " + std::to_string (d2)
                              + " samples after the bar lines");
                const auto s4 = line.firstSampleOf (20.0) + d1, s3 = line.firstSampleOf (24.0) + d2;
                auto blocks = blocksOf (line, size, 0, line.firstSampleOf (30.0), { s4, s3 });
                blockAt (blocks, s4).section = 4;
                blockAt (blocks, s3).section = 3;
                const auto played = play (line, blocks, 2, 5);
                expectOneHitPerBeat (
                    line, played, 18, 29, [] (int beat) { return beat < 20 ? 2
                                                              : beat < 24  ? 4
                                                                           : 3; },
                    [&] (int beat) { return beat == 20 ? d1
                                         : beat == 24  ? d2
                                                       : h; });
            }
}

// The block after one that handed a step on to it: the host holds its position there (the step
// plays at that block's first sample, under the section the host gives it), or bypasses the
// plug-in (the step is not played, and nothing is left sounding).
TEST (TickRoundingHost, AStepHandedOnPlaysAtTheFirstSampleOfAHeldBlock)
{
    for (const double rate : rates)
        for (const int size : { 64, 256, 514 })
            for (const int hold : { 1, 100, 514 })
            {
                const Line line { rate, 128.0 };
                const int h = line.halfTickSamples();
                for (int d = 1; d <= h; ++d)
                {
                    SCOPED_TRACE ("at " + std::to_string ((int) rate) + " Hz in blocks of " + std::to_string (size) + ", held for "
                                  + std::to_string (hold) + " samples " + std::to_string (d) + " after beat 8");
                    const auto at = line.firstSampleOf (8.0) + d;
                    // (Whole blocks up to it: a block too short to move a rounded position is no sign of a hold.)
                    auto blocks = blocksOf (line, size, 0, at + 1, { at });
                    blocks.pop_back();
                    // The host holds: the block reports the last one's position again, and so does the
                    // run's count of samples after it lag by the hold.
                    Block held = blocks.back();
                    held.start = at;
                    held.samples = hold;
                    held.section = 0;
                    blocks.push_back (held);
                    for (auto block : blocksOf (line, size, at, line.firstSampleOf (13.0)))
                    {
                        block.start += hold;
                        blocks.push_back (block);
                    }
                    const auto played = play (line, blocks, 1, 2);
                    const Line after { rate, 128.0, (double) hold };
                    const auto first = line.firstSampleOf (8.0);
                    std::vector<std::pair<juce::int64, int>> ons;
                    for (const auto& m : played)
                        if (std::get<1> (m) && std::get<0> (m) >= first - h && std::get<0> (m) < at + hold + 1)
                            ons.emplace_back (std::get<0> (m), std::get<3> (m));
                    ASSERT_EQ (ons.size(), 1u) << describe (played, first - h, at + hold + 1);
                    EXPECT_EQ (ons[0], (std::pair<juce::int64, int> { at, 36 })) << describe (played, first - h, at + hold + 1);
                    expectOneHitPerBeat (
                        after, played, 9, 12, [] (int) { return 0; }, [&] (int) { return h; });
                }
            }
}

TEST (TickRoundingHost, AStepHandedOnToABypassedBlockIsNotPlayedAndNothingIsLeftSounding)
{
    const Line line { 44100.0, 128.0 };
    for (int d = 1; d <= line.halfTickSamples(); ++d)
    {
        SCOPED_TRACE (std::to_string (d) + " samples after beat 8");
        const auto at = line.firstSampleOf (8.0) + d;
        auto blocks = blocksOf (line, 256, 0, line.firstSampleOf (13.0), { at });
        blockAt (blocks, at).bypassed = true;
        const auto played = play (line, blocks, 1, 2);
        const auto first = line.firstSampleOf (8.0);
        EXPECT_EQ (describe (played, first - 1, at + 256), "");
        // Every note-on ended.
        int sounding = 0;
        for (const auto& m : played)
            if (std::get<0> (m) < at + 256)
                sounding += std::get<1> (m) ? 1 : -1;
        EXPECT_EQ (sounding, 0);
    }
}

// Ardour's positions after a stop and start, or a relocation, off the tick grid: it reports the
// block it starts at on the nearest tick (2.570833 for 2.570667), its sample positions exact. The
// steps after it lie at most half a tick off their samples, and once the blocks after it have
// narrowed down how far off the host's line the tick lay, as close to them as the host's reports
// allow (within a sample where blocks of odd lengths show it), until the next stop. Blocks of
// whole ticks (1,000 samples at 48 kHz and 120 bpm) show nothing: their steps stay within half a
// tick.
TEST (TickRoundingHost, StepsAfterAStartOffTheTickGridLandOnTheHostsLine)
{
    constexpr int blocksToNarrow = 64;
    for (const double rate : rates)
        for (const double bpm : { 120.0, 128.0 })
            for (const int size : { 64, 256, 512, 1000, 2048 })
                for (const bool relocates : { false, true })
                    for (const double beat : { 2.570667, 5.31415, 9.0003, 14.99981 })
                    {
                        const Line before { rate, bpm };
                        // The host starts at its sample position nearest the beat, past a stop of two
                        // blocks or straight from a block that played on.
                        const auto hostSample = (juce::int64) std::llround (beat * before.samplesPerBeat());
                        const auto from = before.firstSampleOf (1.5);
                        auto blocks = blocksOf (before, size, 0, from);
                        juce::int64 at = from;
                        if (! relocates)
                            for (int i = 0; i < 2; ++i, at += size)
                                blocks.push_back ({ at, size, blocks.back().ppq, blocks.back().time, -1, false, true });
                        const Line after { rate, bpm, (double) (at - hostSample) };
                        // (A start reported less than 0.001 beat after a step starts on it, at its first
                        // sample. Where the host's line lies within half a tick of that, the report may
                        // lie on either side: the beat before the start plays there or not.)
                        const double startBeat = after.beatAt ((double) at), pastBeat = startBeat - std::floor (startBeat);
                        const bool eitherSide = std::abs (pastBeat - 0.001) <= 0.5 / ticksPerBeat;
                        const auto firstBeat = eitherSide ? (int) std::floor (startBeat) + 1 : (int) std::ceil (startBeat - 0.001);
                        const int lastBeat = firstBeat + 12;
                        const auto resumed = blocks.size();
                        for (const auto& block : blocksOf (after, size, at, after.firstSampleOf (lastBeat + 0.5)))
                            blocks.push_back (block);
                        SCOPED_TRACE ("at " + std::to_string ((int) rate) + " Hz, " + std::to_string ((int) bpm) + " bpm in blocks of "
                                      + std::to_string (size) + (relocates ? ", relocated" : ", started") + " at host sample "
                                      + std::to_string (hostSample) + ", reported at " + std::to_string (blocks[resumed].ppq));
                        // How far off the host's line a line may lie whose positions the host would
                        // have reported as it did, over the blocks that narrow it down.
                        const double halfTick = 0.5 * after.samplesPerBeat() / ticksPerBeat;
                        double low = -halfTick, high = halfTick;
                        for (size_t i = resumed; i < std::min (blocks.size(), resumed + blocksToNarrow); ++i)
                        {
                            const double off = (blocks[i].ppq - after.beatAt ((double) blocks[i].start)) * after.samplesPerBeat();
                            low = std::max (low, off - halfTick);
                            high = std::min (high, off + halfTick);
                        }
                        const double allowed = std::min (halfTick, high - low) + 1.0;
                        const auto narrowedFrom = resumed + blocksToNarrow < blocks.size() ? blocks[resumed + blocksToNarrow].start
                                                                                           : std::numeric_limits<juce::int64>::max();
                        const auto played = play (before, blocks, 0, 1);
                        std::vector<juce::int64> ons;
                        for (const auto& m : played)
                            if (std::get<1> (m) && std::get<0> (m) >= at && ! (eitherSide && std::get<0> (m) == at))
                                ons.push_back (std::get<0> (m));
                        if (ons.size() != (size_t) (lastBeat - firstBeat + 1))
                        {
                            ADD_FAILURE() << "beats " << firstBeat << " to " << lastBeat << "\n"
                                          << describe (played, at, blocks.back().start);
                            continue;
                        }
                        for (int b = firstBeat; b <= lastBeat; ++b)
                        {
                            const auto sample = ons[(size_t) (b - firstBeat)];
                            const double off = (double) sample - after.sampleOf (b);
                            // (A step within half a tick before a block plays at its first sample: until
                            // the offset is narrowed down, up to a tick after its own.)
                            const bool atBlockStart = std::any_of (blocks.begin(), blocks.end(),
                                                                   [sample] (const Block& block) { return block.start == sample; });
                            if (after.sampleOf (b) < (double) at)
                                EXPECT_EQ (sample, at) << "beat " << b << " before the start";
                            else if (sample < narrowedFrom)
                                EXPECT_TRUE (std::abs (off) <= halfTick + 1.0 || (atBlockStart && off > 0.0 && off <= 2.0 * halfTick + 1.0))
                                    << "beat " << b << " at " << sample << ", " << off << " samples late";
                            else
                                EXPECT_TRUE (std::abs (off) <= allowed || (atBlockStart && off > 0.0 && off <= halfTick + 1.0))
                                    << "beat " << b << " at " << sample << ", " << off << " samples late";
                        }
                    }
}
