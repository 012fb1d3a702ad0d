// Hosts report their positions in ways other than exact back-to-back blocks: a pre-roll before 0
// after which the position snaps onto 0, positions rounded to a grid, tempo ramps that put large
// blocks off the forecast, loops whose end falls inside a block, positions held while playing.
// Each such run must play every step once, at its place in the music, exactly as the same song
// played at exact positions does.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"

#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

constexpr double rate = 48000.0;
constexpr int largestBlock = 16384;
constexpr juce::int64 runLength = 10 * 48000 + 5000; // ends off any step

double beatsPerSample (double bpm) { return bpm / (60.0 * rate); }
double samplesAsBeats (double samples) { return samples * beatsPerSample (120.0); }

// One block as the host hands it over.
struct HostBlock
{
    int samples = 0;
    double ppq = 0.0;
    double bpm = 120.0;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    double exactPpq = std::numeric_limits<double>::quiet_NaN(); // where a rounded position lies
    double exactBpm = std::numeric_limits<double>::quiet_NaN(); // the tempo where a stale one is reported
};
using HostRun = std::vector<HostBlock>;

// Exact positions at a steady tempo, rounded to the quantum when one is given. The first block
// may be shorter (the rest of a host's cycle).
HostRun steady (double start, double bpm, int blockSize, juce::int64 total, double quantum = 0.0, int firstBlock = 0)
{
    HostRun run;
    for (juce::int64 done = 0; done < total;)
    {
        const int size = done == 0 && firstBlock > 0 ? firstBlock : blockSize;
        const double exact = start + (double) done * beatsPerSample (bpm);
        const double ppq = quantum > 0.0 ? std::round (exact / quantum) * quantum : exact;
        run.push_back ({ (int) std::min<juce::int64> (size, total - done), ppq, bpm, false, 0.0, 0.0, exact });
        done += size;
    }
    return run;
}

// A pre-roll of preSamples from start, its positions rounded to 1/1920 beat, after which the
// host puts its position on target exactly and plays the rest of its cycle from there, as Ardour
// does at 0: the pre-roll's last block may reach a little past the target.
HostRun preRoll (double start, int preSamples, double target, int cycle, juce::int64 total)
{
    auto run = steady (start, 120.0, cycle, preSamples, 1.0 / 1920.0);
    for (const auto& block : steady (target, 120.0, cycle, total - preSamples, 0.0, cycle - preSamples % cycle))
        run.push_back (block);
    return run;
}

// A linear tempo ramp over the given seconds, then steady. Each block reports the tempo at its
// first sample and the position the ramp has reached there.
HostRun ramp (double fromBpm, double toBpm, double seconds, int blockSize, juce::int64 total)
{
    HostRun run;
    for (juce::int64 done = 0; done < total; done += blockSize)
    {
        const double t = (double) done / rate;
        const double bpm = t < seconds ? fromBpm + (toBpm - fromBpm) * t / seconds : toBpm;
        const double ppq = t < seconds ? fromBpm * t / 60.0 + (toBpm - fromBpm) * t * t / (120.0 * seconds)
                                       : (fromBpm + toBpm) * seconds / 120.0 + toBpm * (t - seconds) / 60.0;
        run.push_back ({ (int) std::min<juce::int64> (blockSize, total - done), ppq, bpm });
    }
    return run;
}

// The same positions as a ramp, each block reported at the ramp's first tempo (as Ardour reports
// a tempo map's ramp).
HostRun staleRamp (double fromBpm, double toBpm, double seconds, int blockSize, juce::int64 total)
{
    auto run = ramp (fromBpm, toBpm, seconds, blockSize, total);
    for (auto& block : run)
    {
        block.exactBpm = block.bpm;
        block.bpm = fromBpm;
    }
    return run;
}

// A host looping [loopStart, loopEnd) at 120 bpm from the position from, and reporting the loop. One
// that splits its blocks plays the part before the loop end and then the rest of its cycle from
// the loop start; one that does not reports the next block where the wrapped position lies.
HostRun looped (double loopStart, double loopEnd, int cycle, juce::int64 total, bool splits, double from = 0.0)
{
    const double samplesPerBeat = 1.0 / beatsPerSample (120.0);
    const auto startSample = std::llround (loopStart * samplesPerBeat), endSample = std::llround (loopEnd * samplesPerBeat);
    HostRun run;
    auto position = std::llround (from * samplesPerBeat);
    for (juce::int64 done = 0; done < total; done += cycle)
    {
        for (juce::int64 left = std::min<juce::int64> (cycle, total - done); left > 0;)
        {
            const auto length = splits && position < endSample ? std::min<juce::int64> (left, endSample - position) : left;
            run.push_back ({ (int) length, (double) position / samplesPerBeat, 120.0, true, loopStart, loopEnd });
            const bool crosses = position < endSample && position + length >= endSample;
            position += length;
            left -= length;
            while (crosses && position >= endSample)
                position -= endSample - startSample;
        }
    }
    return run;
}

// The host holds its position for some blocks while playing, then plays on from it.
HostRun holding (HostRun run, size_t at, int copies)
{
    run.insert (run.begin() + (std::ptrdiff_t) at, (size_t) copies, run[at]);
    return run;
}

// Section A: a bar of kicks on the beat and hats on every step, then a bar with snares; section B:
// snares and eighth hats. Auto-Advance plays A then B; otherwise A repeats.
SongMode::SectionedProject song()
{
    SongMode::SectionedProject project;
    project.sections = {
        sectionWith ("A",
                     { patternWith ("kicks", { { 0, "x...x...x...x..." }, { 4, "xxxxxxxxxxxxxxxx" } }),
                       patternWith ("snares", { { 0, "x.......x......." }, { 1, "....x.......x..." }, { 4, "xxxxxxxxxxxxxxxx" } }) }),
        sectionWith ("B", { patternWith ("eighths", { { 1, "....x..x....x..." }, { 4, "x.x.x.x.x.x.x.x." } }) }),
    };
    return project;
}

// What the run played, each message placed in the music by the position its block reported (the
// exact one where the host rounded it).
struct Heard
{
    double beat;
    bool on;
    int note;
};

void reportTo (Harness& h, const HostBlock& block)
{
    h.playHead.ppq = block.ppq;
    h.playHead.bpm = block.bpm;
    h.playHead.looping = block.looping;
    h.playHead.loopStart = block.loopStart;
    h.playHead.loopEnd = block.loopEnd;
}

std::vector<Heard> play (const HostRun& run, bool autoAdvance, int speed = 2)
{
    Harness h (rate, largestBlock);
    h.processor->liveModel.setSectionedProject (song());
    h.setParameter (Dravo::ParameterIds::speed, (float) speed);
    h.selectSection (autoAdvance ? 2 : 0);

    std::vector<Heard> heard;
    std::vector<Message> messages;
    for (const auto& block : run)
    {
        reportTo (h, block);
        messages.clear();
        const auto firstSample = h.samplesPlayed;
        h.playBlock (block.samples, messages);

        for (const auto& m : messages)
        {
            const double start = std::isnan (block.exactPpq) ? block.ppq : block.exactPpq;
            double beat = start
                + (double) (std::get<0> (m) - firstSample) * beatsPerSample (std::isnan (block.exactBpm) ? block.bpm : block.exactBpm);
            if (block.looping && block.ppq < block.loopEnd)
                while (beat >= block.loopEnd - 0.5 * beatsPerSample (block.bpm))
                    beat -= block.loopEnd - block.loopStart;
            heard.push_back ({ beat, std::get<1> (m), std::get<3> (m) });
        }
    }
    return heard;
}

std::string describeAround (const std::vector<Heard>& heard, size_t index)
{
    std::ostringstream text;
    for (size_t i = index >= 3 ? index - 3 : 0; i < std::min (heard.size(), index + 4); ++i)
        text << "  [" << i << "] beat " << heard[i].beat << (heard[i].on ? " on " : " off ") << heard[i].note << "\n";
    return text.str();
}

// Same messages in the same order, each within the tolerance of the reference's place.
void expectSameMusic (const std::vector<Heard>& heard, const std::vector<Heard>& reference, double tolerance)
{
    ASSERT_GT (reference.size(), 100u);
    const auto common = std::min (heard.size(), reference.size());
    size_t first = 0;
    while (first < common && heard[first].note == reference[first].note && heard[first].on == reference[first].on
           && std::abs (heard[first].beat - reference[first].beat) <= tolerance)
        ++first;

    EXPECT_TRUE (first == common && heard.size() == reference.size())
        << "played " << heard.size() << " messages, the exact run " << reference.size() << "; first difference at " << first
        << "\nplayed:\n"
        << describeAround (heard, first) << "exact:\n"
        << describeAround (reference, first);
}

struct PositionsCase
{
    const char* name;
    HostRun host;
    HostRun exact;
    double tolerance; // in beats
    int speed = 2;
};

std::vector<PositionsCase> positionsCases()
{
    const double sample = samplesAsBeats (1.5), grid = 1.0 / 1920.0;
    return {
        // Ardour starting from 0: a pre-roll from -0.03125 whose rounded positions reach 2
        // samples past 0, then its position on 0. The pre-roll's first position was rounded:
        // the blocks after it follow on from where the pre-roll ended, within the host's rounding
        // of where the host then puts them.
        { "pre-roll of 752 samples in blocks of 16", preRoll (-0.03125, 752, 0.0, 16, runLength), steady (0.0, 120.0, 16, runLength - 752),
          grid + sample },
        { "pre-roll of 752 samples in a cycle of 1024", preRoll (-0.03125, 752, 0.0, 1024, runLength),
          steady (0.0, 120.0, 1024, runLength - 752), grid + sample },
        { "pre-roll of 752 samples one bar later", preRoll (3.96875, 752, 4.0, 16, runLength), steady (4.0, 120.0, 16, runLength - 752),
          grid + sample },
        { "count-in of a bar in blocks of 512", preRoll (-4.0, 96000, 0.0, 512, runLength), steady (0.0, 120.0, 512, runLength - 96000),
          grid + sample },
        { "pre-roll of 3000 samples in blocks of 1000", preRoll (-0.125, 3000, 0.0, 1000, runLength),
          steady (0.0, 120.0, 1000, runLength - 3000), grid + sample },
        { "positions rounded to 1/1920 beat, blocks of 16", steady (0.0, 120.0, 16, runLength, grid), steady (0.0, 120.0, 16, runLength),
          grid + sample },
        { "positions rounded to 1/1920 beat, blocks of 1000", steady (0.0, 120.0, 1000, runLength, grid),
          steady (0.0, 120.0, 1000, runLength), grid + sample },
        { "positions rounded to 1e-4 beat at 1/8T, blocks of 100", steady (0.0, 120.0, 100, runLength, 1.0e-4),
          steady (0.0, 120.0, 100, runLength), 1.0e-4 + sample, 1 },
        // Under a ramp a large block's forecast misses the next position by up to 0.0073 beats
        // (0.03 for the steep ramp); a step in such a gap plays at the next block's first sample.
        { "tempo ramp 120 to 60 bpm, blocks of 16384", ramp (120.0, 60.0, 8.0, 16384, runLength), ramp (120.0, 60.0, 8.0, 16, runLength),
          0.01 },
        { "tempo ramp 60 to 120 bpm, blocks of 16384", ramp (60.0, 120.0, 8.0, 16384, runLength), ramp (60.0, 120.0, 8.0, 16, runLength),
          0.01 },
        { "tempo ramp 120 to 60 bpm, blocks of 8192", ramp (120.0, 60.0, 8.0, 8192, runLength), ramp (120.0, 60.0, 8.0, 16, runLength),
          0.01 },
        { "tempo ramp 90 to 180 bpm in 3 s at 1/32, blocks of 16384", ramp (90.0, 180.0, 3.0, 16384, runLength),
          ramp (90.0, 180.0, 3.0, 16, runLength), 0.04, 4 },
        { "loop 0 to 4 not split, blocks of 1000", looped (0.0, 4.0, 1000, runLength, false), looped (0.0, 4.0, 1000, runLength, true),
          sample },
        { "loop 1.5 to 5.5 not split, blocks of 4096", looped (1.5, 5.5, 4096, runLength, false), looped (1.5, 5.5, 4096, runLength, true),
          sample },
        { "loop 0 to 4 not split at 1/16T, blocks of 16384", looped (0.0, 4.0, 16384, runLength, false),
          looped (0.0, 4.0, 16384, runLength, true), sample, 3 },
        { "loop 2 to 2.5 wrapping twice in blocks of 16384", looped (2.0, 2.5, 16384, runLength, false),
          looped (2.0, 2.5, 16384, runLength, true), sample },
        // Each block starts where the one before did, at the loop start: a jump back, not a hold.
        { "loop 0 to 0.5 as long as its blocks of 12000", looped (0.0, 0.5, 12000, runLength, true),
          looped (0.0, 0.5, 1000, runLength, true), sample },
        // Positions that follow a ramp while the tempo reported stays at its start: hits are
        // placed by the tempo the positions show.
        { "stale ramp 120 to 80 bpm, blocks of 64", staleRamp (120.0, 80.0, 8.0, 64, runLength), ramp (120.0, 80.0, 8.0, 64, runLength),
          0.004 },
        { "stale ramp 120 to 80 bpm, blocks of 1024", staleRamp (120.0, 80.0, 8.0, 1024, runLength),
          ramp (120.0, 80.0, 8.0, 1024, runLength), 0.004 },
        { "stale ramp 80 to 160 bpm, blocks of 256", staleRamp (80.0, 160.0, 8.0, 256, runLength), ramp (80.0, 160.0, 8.0, 256, runLength),
          0.004 },
        { "stale ramp 80 to 160 bpm, blocks of 16384", staleRamp (80.0, 160.0, 8.0, 16384, runLength),
          ramp (80.0, 160.0, 8.0, 16384, runLength), 0.03 },
        { "stale ramp 120 to 60 bpm, blocks of 8192", staleRamp (120.0, 60.0, 8.0, 8192, runLength),
          ramp (120.0, 60.0, 8.0, 8192, runLength), 0.03 },
        { "position held for 5 blocks at the start", holding (steady (0.0, 120.0, 512, runLength), 0, 5),
          steady (0.0, 120.0, 512, runLength), sample },
        { "position held for 3 blocks inside the run", holding (steady (0.0, 120.0, 512, runLength), 40, 3),
          steady (0.0, 120.0, 512, runLength), sample },
        { "position held for 2 blocks of 16384", holding (steady (0.0, 120.0, 16384, runLength), 3, 2),
          steady (0.0, 120.0, 16384, runLength), sample },
    };
}
} // namespace

TEST (HostPositions, EveryStepPlaysOnceAsAtExactPositions)
{
    for (const auto& c : positionsCases())
    {
        for (const bool autoAdvance : { true, false })
        {
            SCOPED_TRACE (std::string (c.name) + (autoAdvance ? ", Auto-Advance" : ", one section"));
            expectSameMusic (play (c.host, autoAdvance, c.speed), play (c.exact, autoAdvance, c.speed), c.tolerance);
        }
    }
}

// Nothing plays before the host's position 0: a count-in is silent, and the song starts at 0 with
// its first section, as from a start at 0 (not with its last section, where the looping song
// would put a negative position).
TEST (HostPositions, NothingPlaysBeforeZero)
{
    for (const bool autoAdvance : { true, false })
    {
        const auto heard = play (steady (-8.0, 120.0, 512, 8 * 24000 + 100), autoAdvance);
        ASSERT_FALSE (heard.empty());
        EXPECT_NEAR (heard.front().beat, 0.0, samplesAsBeats (0.5));
        EXPECT_EQ (heard.front().note, 36) << "section A's first kick";
    }
}

// The shortest case of a ramp: a block at 102.08 bpm, then one at 99.52 bpm that starts 0.0073
// beats before the first one's forecast end. The kick on beat 5 plays once.
TEST (HostPositions, ARampOverlapDoesNotPlayTheDownbeatTwice)
{
    const HostRun run { { 16384, 4.421859555556, 102.08 }, { 16384, 4.995299555556, 99.52 } };
    int kicks = 0;
    for (const auto& m : play (run, false))
        kicks += m.on && m.note == 36 && std::abs (m.beat - 5.0) < 0.02 ? 1 : 0;
    EXPECT_EQ (kicks, 1);
}

// Swing and drift keep their timing whatever the host does with its blocks: from a pre-roll before
// 0 and through a loop whose end the host does not split its blocks at, Humanize, Drift and Chaos
// give the same messages at the same samples at every block size.
TEST (HostPositions, AGrooveFromAPreRollThroughALoopIsTheSameAtEveryBlockSize)
{
    auto playGrooved = [] (const HostRun& run) {
        Harness h (rate, largestBlock);
        h.processor->liveModel.setSectionedProject (song());
        h.selectSection (2);
        h.setParameter (Dravo::ParameterIds::humanize, 0.5f);
        h.setParameter (Dravo::ParameterIds::drift, 0.7f);
        h.setParameter (Dravo::ParameterIds::chaos, 0.4f);
        std::vector<Message> messages;
        for (const auto& block : run)
        {
            reportTo (h, block);
            h.playBlock (block.samples, messages);
        }
        return messages;
    };

    constexpr juce::int64 length = 6 * 48000;
    const auto reference = playGrooved (looped (1.5, 5.5, 1, length, false, -0.5));
    ASSERT_GT (reference.size(), 100u);
    for (const int blockSize : { 3, 64, 1000, 4096, 16384 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        EXPECT_EQ (playGrooved (looped (1.5, 5.5, blockSize, length, false, -0.5)), reference);
    }
}

// The shortest case of a ramp reported at a stale tempo: blocks of 256 reported at 120 bpm whose
// positions move on by 0.0078125 beat each (87.89 bpm). The hits on beat 13 play once, and a
// few samples from where the positions put them.
TEST (HostPositions, AStaleTempoDoesNotPlayTheDownbeatTwice)
{
    HostRun run;
    for (int k = 0; k < 40; ++k)
        run.push_back ({ 256, 12.903645833 + 0.0078125 * k, 120.0, false, 0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 87.890625 });
    int kicks = 0;
    for (const auto& m : play (run, false))
        if (m.on && m.note == 36 && std::abs (m.beat - 13.0) < 0.02)
        {
            ++kicks;
            EXPECT_NEAR (m.beat - 13.0, 0.0, samplesAsBeats (8.0));
        }
    EXPECT_EQ (kicks, 1);
}

// A host that rounds its positions (Ardour: to 1/1920 beat) plays every message at the sample it
// plays at with exact positions, also where a parameter changes with the block on a bar line:
// the Section chosen per bar, or Mute Kick turned on and off per bar, act from that bar's
// downbeat, never in the block before it.
TEST (HostPositions, RoundedPositionsPlayAtTheExactSamples)
{
    // Four sections, each a bar of its own drum on every beat and hats on the eighths.
    SongMode::SectionedProject fourSections;
    const int rows[] = { 0, 1, 2, 3 };
    for (const int row : rows)
        fourSections.sections.push_back (
            sectionWith (juce::String (row), { patternWith ("p", { { row, "x...x...x...x..." }, { 4, "x.x.x.x.x.x.x.x." } }) }));

    enum class Change
    {
        none,
        sectionPerBar,
        muteKickPerBar
    };
    auto playRun = [&] (int blockSize, double quantum, Change change, double from) {
        Harness h (rate, 1024);
        h.processor->liveModel.setSectionedProject (fourSections);
        h.selectSection (0);
        h.ppqQuantum = quantum;
        h.moveTo (from);
        std::vector<Message> messages;
        const auto barSamples = (juce::int64) (4 * rate / 2);
        for (juce::int64 done = 0; done < 5 * barSamples; done += blockSize)
        {
            const auto bar = (h.samplesPlayed - (juce::int64) std::llround (-from * rate / 2)) / barSamples;
            if (change == Change::sectionPerBar)
                h.selectSection ((int) (bar % 4));
            if (change == Change::muteKickPerBar)
                h.setParameter (Dravo::ParameterIds::muteBD, (float) (bar % 2));
            h.playBlock (blockSize, messages);
        }
        return messages;
    };

    for (const int blockSize : { 64, 256, 1000 }) // bar lines fall on block edges
        for (const auto change : { Change::none, Change::sectionPerBar, Change::muteKickPerBar })
            for (const double from : { 0.0, -32000.0 / 24000.0 }) // rolling from 0, and after a pre-roll of 32000 samples
            {
                SCOPED_TRACE ("blocks of " + std::to_string (blockSize) + ", change " + std::to_string ((int) change) + ", from "
                              + std::to_string (from));
                const auto exact = playRun (blockSize, 0.0, change, from);
                ASSERT_GT (exact.size(), 50u);
                EXPECT_EQ (playRun (blockSize, 1.0 / 1920.0, change, from), exact);

                // The bar at sample 96,000 after the start at 0 opens with its own drum on its downbeat.
                const auto downbeat = (juce::int64) std::llround (-from * rate / 2) + 96000;
                std::vector<int> notesOnDownbeat;
                for (const auto& m : exact)
                {
                    EXPECT_FALSE (std::get<1> (m) && std::get<0> (m) >= downbeat - 16 && std::get<0> (m) < downbeat)
                        << "a note-on just before the bar line at " << std::get<0> (m);
                    if (std::get<1> (m) && std::get<0> (m) == downbeat)
                        notesOnDownbeat.push_back (std::get<3> (m));
                }
                if (change == Change::sectionPerBar)
                {
                    EXPECT_NE (std::find (notesOnDownbeat.begin(), notesOnDownbeat.end(), 38), notesOnDownbeat.end())
                        << "the second section's snare";
                }
                if (change == Change::muteKickPerBar)
                {
                    EXPECT_EQ (std::find (notesOnDownbeat.begin(), notesOnDownbeat.end(), 36), notesOnDownbeat.end()) << "the muted kick";
                }
                if (change == Change::none)
                {
                    EXPECT_NE (std::find (notesOnDownbeat.begin(), notesOnDownbeat.end(), 36), notesOnDownbeat.end()) << "the kick";
                }
            }
}
