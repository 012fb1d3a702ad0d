// The clock's rule on its own: what a host reports for a run of blocks, and what the clock makes
// of each block (whether it starts, continues, holds or jumps, where it starts and where its
// steps begin).
#include "engine/playback/HostClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Dravo::HostClock;
using Motion = HostClock::Motion;

struct Block
{
    int samples;
    double ppq, bpm;
    long long time = -1; // the host's sample position; -1: none given
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

struct Expected
{
    Motion motion;
    double ppq; // where the block starts
    double stepsFrom;
};

struct ClockCase
{
    const char* name;
    double rate;
    std::vector<Block> blocks;
    std::vector<Expected> expected; // one per block
};

const char* nameOf (Motion m)
{
    switch (m)
    {
    case Motion::starts:
        return "starts";
    case Motion::continues:
        return "continues";
    case Motion::holds:
        return "holds";
    case Motion::jumps:
        return "jumps";
    case Motion::reverses:
        return "reverses";
    }
    return "?";
}

Dravo::HostReport reportOf (const Block& block)
{
    Dravo::HostReport report;
    report.ppq = block.ppq;
    report.tempo = block.bpm;
    report.hasSamplePosition = block.time >= 0;
    report.samplePosition = block.time;
    report.looping = block.looping;
    report.loopStart = block.loopStart;
    report.loopEnd = block.loopEnd;
    return report;
}

// 128 bpm at 44.1 kHz puts every beat half-way between two samples: beat 4 lies at 82,687.5 and a
// host counting whole samples reports the sample after it.
constexpr double lateBeat4 = 82688.0 * 128.0 / (60.0 * 44100.0);

const ClockCase clockCases[] = {
    { "a start reported a fraction of a sample after a beat",
      44100.0,
      { { 512, lateBeat4, 128.0, 82688 } },
      { { Motion::starts, lateBeat4, 4.0 } } },
    { "a jump reported a fraction of a sample after a beat",
      44100.0,
      { { 512, 0.0, 128.0, 0 }, { 512, lateBeat4, 128.0, 82688 } },
      { { Motion::starts, 0.0, 0.0 }, { Motion::jumps, lateBeat4, 4.0 } } },
    { "a loop's jump back reported a fraction of a sample after its start",
      44100.0,
      { { 512, 8.0 - 512.0 * 128.0 / (60.0 * 44100.0), 128.0, 164863, true, 4.0, 8.0 }, { 512, lateBeat4, 128.0, 82688, true, 4.0, 8.0 } },
      { { Motion::starts, 8.0 - 512.0 * 128.0 / (60.0 * 44100.0), 8.0 - 512.0 * 128.0 / (60.0 * 44100.0) },
        { Motion::jumps, lateBeat4, 4.0 } } },
    { "a relocation half a beat on after a block of 16,384, its sample position moved with it",
      48000.0,
      { { 16384, 0.0, 120.0, 0 }, { 16384, 28384.0 / 24000.0, 120.0, 28384 } },
      { { Motion::starts, 0.0, 0.0 }, { Motion::jumps, 28384.0 / 24000.0, 28384.0 / 24000.0 } } },
    { "the same relocation from a host that gives no sample position: positions decide",
      48000.0,
      { { 16384, 0.0, 120.0 }, { 16384, 28384.0 / 24000.0, 120.0 } },
      { { Motion::starts, 0.0, 0.0 }, { Motion::continues, 28384.0 / 24000.0, 28384.0 / 24000.0 } } },
    { "a relocation of a twentieth of a beat after blocks of 6,000",
      48000.0,
      { { 6000, 0.0, 120.0, 0 }, { 6000, 0.3, 120.0, 7200 }, { 6000, 0.55, 120.0, 13200 } },
      { { Motion::starts, 0.0, 0.0 }, { Motion::jumps, 0.3, 0.3 }, { Motion::continues, 0.55, 0.55 } } },
    { "a hold after a block of one sample from a host whose positions were seen to keep to its sample position",
      48000.0,
      { { 512, 23488.0 / 24000.0, 120.0, 23488 },
        { 1, 1.0, 120.0, 24000 },
        { 16384, 1.0, 120.0, 24001 },
        { 512, 24001.0 / 24000.0, 120.0, 24001 },
        { 16384, 1.021375, 120.0, 24513 } },
      { { Motion::starts, 23488.0 / 24000.0, 23488.0 / 24000.0 },
        { Motion::continues, 1.0, 1.0 },
        { Motion::holds, 1.0, 1.0 },
        { Motion::continues, 24001.0 / 24000.0, 24001.0 / 24000.0 },
        { Motion::continues, 1.021375, 1.021375 } } },
    // A first block shorter than the rounding: the position again, the sample position moved on
    // by the block, is the host moving on (its rounded position had not yet changed).
    { "the same rounded position after a first block of one sample, the sample position moved on",
      48000.0,
      { { 1, 0.0, 120.0, 0 }, { 16384, 0.0, 120.0, 1 }, { 512, 1311.0 / 1920.0, 120.0, 16385 } },
      { { Motion::starts, 0.0, 0.0 },
        { Motion::continues, 1.0 / 24000.0, 1.0 / 24000.0 },
        { Motion::continues, 16385.0 / 24000.0, 16385.0 / 24000.0 } } },
    { "a block a sample off its sample position within the host's rounding of where the last ended",
      48000.0,
      { { 3000, 0.0, 120.0, 0 }, { 3005, 0.125, 120.0, 3000 }, { 512, 0.25, 120.0, 6006 } },
      { { Motion::starts, 0.0, 0.0 }, { Motion::continues, 0.125, 0.125 }, { Motion::continues, 6005.0 / 24000.0, 6005.0 / 24000.0 } } },
    { "a start reported within the host's rounding after a step",
      48000.0,
      { { 512, 1.0005, 120.0, 24012 } },
      { { Motion::starts, 1.0005, 1.0 } } },
    { "the same block reported again after it wrapped inside the loop",
      48000.0,
      { { 10000, 20000.0 / 24000.0, 120.0, 20000, true, 0.0, 1.0 },
        { 10000, 20000.0 / 24000.0, 120.0, 20000, true, 0.0, 1.0 },
        { 10000, 20000.0 / 24000.0, 120.0, 20000, true, 0.0, 1.0 },
        { 10000, 0.25, 120.0, 6000, true, 0.0, 1.0 } },
      { { Motion::starts, 20000.0 / 24000.0, 20000.0 / 24000.0 },
        { Motion::holds, 20000.0 / 24000.0, 20000.0 / 24000.0 },
        { Motion::holds, 20000.0 / 24000.0, 20000.0 / 24000.0 },
        { Motion::continues, 0.25, 0.25 } } },
    { "a relocation told by the sample position after a held block",
      48000.0,
      { { 512, 0.0, 120.0, 0 }, { 512, 512.0 / 24000.0, 120.0, 512 }, { 512, 512.0 / 24000.0, 120.0, 512 }, { 512, 0.01, 120.0, 240 } },
      { { Motion::starts, 0.0, 0.0 },
        { Motion::continues, 512.0 / 24000.0, 512.0 / 24000.0 },
        { Motion::holds, 512.0 / 24000.0, 512.0 / 24000.0 },
        { Motion::jumps, 0.01, 0.01 } } },
    // At 100 bpm a 1/1920-beat rounding step is 15 samples: a relocation to a fraction of a sample
    // before the end of a loop the host does not split, 7.2 samples before beat 2, is reported on
    // beat 2, 7 samples past the loop end. The host had not wrapped: its pass starts 7 samples on
    // (at the loop start, every step of the pass would play 7 samples late) and runs on from there.
    { "a relocation before an unsplit loop's end reported within the host's rounding past it",
      48000.0,
      { { 4096, 0.5, 100.0, -1, true, 1.0, 2.0 - 7.0 / 28800.0 },
        { 4096, 2.0, 100.0, -1, true, 1.0, 2.0 - 7.0 / 28800.0 },
        { 4096, 1.0 + 274.0 / 1920.0, 100.0, -1, true, 1.0, 2.0 - 7.0 / 28800.0 } },
      { { Motion::starts, 0.5, 0.5 },
        { Motion::jumps, 1.0 + 7.0 / 28800.0, 1.0 },
        { Motion::continues, 1.0 + 4103.0 / 28800.0, 1.0 + 4103.0 / 28800.0 } } },
    // The same report after a block that ended at the loop end is the loop's jump back, its
    // position the host's rounding: the pass starts at the loop start.
    { "a block reported within the host's rounding past an unsplit loop's end after one that ended there",
      48000.0,
      { { 4096, 2.0 - 4103.0 / 28800.0, 100.0, -1, true, 1.0, 2.0 - 7.0 / 28800.0 },
        { 4096, 2.0, 100.0, -1, true, 1.0, 2.0 - 7.0 / 28800.0 } },
      { { Motion::starts, 2.0 - 4103.0 / 28800.0, 2.0 - 4103.0 / 28800.0 }, { Motion::jumps, 1.0, 1.0 } } },
    { "a loop as long as the block, the host splitting at the first sample past its end",
      48000.0,
      { { 5670, 4.0, 127.0, 90709, true, 4.0, 4.25 },
        { 5670, 4.0, 127.0, 90709, true, 4.0, 4.25 },
        { 5670, 4.0, 127.0, 90709, true, 4.0, 4.25 } },
      { { Motion::starts, 4.0, 4.0 }, { Motion::jumps, 4.0, 4.0 }, { Motion::jumps, 4.0, 4.0 } } },
};

TEST (HostClock, DecidesEachBlockFromWhatTheHostReports)
{
    for (const auto& c : clockCases)
    {
        SCOPED_TRACE (c.name);
        HostClock clock;
        ASSERT_EQ (c.blocks.size(), c.expected.size());
        for (size_t i = 0; i < c.blocks.size(); ++i)
        {
            SCOPED_TRACE ("block " + std::to_string (i));
            const auto& block = c.blocks[i];
            const auto report = reportOf (block);
            const auto start = clock.begin (report, block.samples, c.rate);
            EXPECT_STREQ (nameOf (start.motion), nameOf (c.expected[i].motion));
            EXPECT_NEAR (start.ppq, c.expected[i].ppq, 1.0e-12);
            EXPECT_NEAR (start.stepsFrom, c.expected[i].stepsFrom, 1.0e-12);
            if (start.motion == Motion::holds)
                continue;
            int first = 0;
            double ppq = start.ppq;
            for (int wraps = 0; wraps < 16; ++wraps)
            {
                const int end = clock.stretchEnd (report, ppq, start.tempo, first, block.samples, c.rate);
                if (end >= block.samples)
                    break;
                ppq = clock.wrapTo (report, start.tempo, end, c.rate);
                first = end;
            }
            clock.finish();
        }
    }
}

// Where a block that holds the host's loop end wraps: at the first sample at or past the end, and
// not at all where that is past the block (the host ended the block at the loop end).
TEST (HostClock, WrapsAtTheFirstSampleAtOrPastTheLoopEnd)
{
    struct WrapCase
    {
        double loopEndSamples; // from the block's start
        int blockSamples, expectedEnd;
    };
    for (const auto& c : { WrapCase { 5669.29, 5670, 5670 }, WrapCase { 5669.0, 5670, 5669 }, WrapCase { 5668.6, 5670, 5669 },
                           WrapCase { 5668.0, 5670, 5668 }, WrapCase { 100.5, 4096, 101 }, WrapCase { 0.2, 64, 1 } })
    {
        SCOPED_TRACE (std::to_string (c.loopEndSamples) + " in " + std::to_string (c.blockSamples));
        const double perSample = 120.0 / (60.0 * 48000.0);
        Dravo::HostReport report;
        report.ppq = 2.0;
        report.tempo = 120.0;
        report.looping = true;
        report.loopStart = 1.0;
        report.loopEnd = 2.0 + c.loopEndSamples * perSample;
        HostClock clock;
        const auto start = clock.begin (report, c.blockSamples, 48000.0);
        EXPECT_EQ (clock.stretchEnd (report, start.ppq, start.tempo, 0, c.blockSamples, 48000.0), c.expectedEnd);
    }
}

// A host that counts whole samples reports a loop start between two samples at the sample after
// it and counts its pass from the loop start: a pass as long as the block ends at the first
// sample past the loop end, wraps with the next block, and that block is the loop's jump back.
TEST (HostClock, APassReportedLessThanASampleAfterTheLoopStartEndsWhereTheHostCountsIt)
{
    struct PassCase
    {
        double samplesAfterLoopStart;
        int expectedEnd; // of a block of 5,513 samples, the loop 5,512.5 samples long
    };
    constexpr double rate = 44100.0, perSample = 120.0 / (60.0 * rate);
    for (const auto& c : { PassCase { 0.0, 5513 }, PassCase { 0.5, 5513 }, PassCase { 0.99, 5513 }, PassCase { 1.5, 5511 } })
    {
        SCOPED_TRACE (std::to_string (c.samplesAfterLoopStart) + " samples after the loop start");
        Dravo::HostReport report;
        report.ppq = 12.25 + c.samplesAfterLoopStart * perSample;
        report.hasSamplePosition = true;
        report.samplePosition = 270113;
        report.looping = true;
        report.loopStart = 12.25;
        report.loopEnd = 12.5;
        HostClock clock;
        for (int pass = 0; pass < 3; ++pass)
        {
            const auto start = clock.begin (report, 5513, rate);
            if (pass > 0)
            {
                EXPECT_STREQ (nameOf (start.motion), nameOf (Motion::jumps)) << "pass " << pass;
            }
            const int end = clock.stretchEnd (report, start.ppq, start.tempo, 0, 5513, rate);
            EXPECT_EQ (end, c.expectedEnd) << "pass " << pass;
            if (end < 5513)
                break;
            clock.finish();
        }
    }
}

// A host that rounds its positions (here to 1/1920 beat) reports the same position after a block
// shorter than its rounding while the music moves on: once its positions have shown off its
// sample position, that is no hold.
TEST (HostClock, ARoundingHostsRepeatedPositionAfterATinyBlockIsNoHold)
{
    const double grid = 1.0 / 1920.0, perSample = 120.0 / (60.0 * 48000.0);
    auto rounded = [&] (long long time) { return std::round (time * perSample / grid) * grid; };
    HostClock clock;
    long long time = 1000;
    for (const int samples : { 701, 701, 701, 2, 701 })
    {
        Dravo::HostReport report;
        report.ppq = rounded (time);
        report.hasSamplePosition = true;
        report.samplePosition = time;
        const auto start = clock.begin (report, samples, 48000.0);
        EXPECT_NE (nameOf (start.motion), nameOf (Motion::holds)) << "at sample " << time;
        EXPECT_NE (nameOf (start.motion), nameOf (Motion::jumps)) << "at sample " << time;
        clock.finish();
        time += samples;
    }
}
} // namespace

// A loop the host does not split at its end, 128 bpm at 44.1 kHz, [4, 8): beat 4 lies half-way
// between two samples, beat 8 on sample 165,375. A host on the whole-sample grid (its positions
// lie on its count of samples from 0) plays each pass from the first whole sample at or after the
// loop start (82,687 samples a pass); one that counts a pass from the loop start plays it from
// there (82,688 samples, the first at or past the loop end ending it).
TEST (HostClock, APassOfALoopStartsWhereTheHostPlaysIt)
{
    constexpr double rate = 44100.0, perSample = 128.0 / (60.0 * rate);
    for (const bool wholeSampleGrid : { true, false })
    {
        SCOPED_TRACE (wholeSampleGrid ? "on the whole-sample grid" : "counted from the loop start");
        Dravo::HostReport report;
        report.tempo = 128.0;
        report.hasSamplePosition = true;
        report.samplePosition = 164608;
        report.ppq = wholeSampleGrid ? 164608.0 * perSample : 4.0 + 81920.0 * perSample;
        report.looping = true;
        report.loopStart = 4.0;
        report.loopEnd = 8.0;
        HostClock clock;
        const auto start = clock.begin (report, 16384, rate);
        const int end = clock.stretchEnd (report, start.ppq, start.tempo, 0, 16384, rate);
        EXPECT_EQ (end, wholeSampleGrid ? 767 : 768);
        const double passStart = clock.wrapTo (report, start.tempo, end, rate);
        EXPECT_NEAR (passStart, wholeSampleGrid ? 82688.0 * perSample : 4.0, 1.0e-12);
        const int lastSample = 16 * 16384;
        EXPECT_EQ (clock.stretchEnd (report, passStart, start.tempo, end, lastSample, rate) - end, wholeSampleGrid ? 82687 : 82688);
    }
}

// A host whose sample position strayed within its rounding three blocks in a row, as one that
// follows its rounded positions does, then moved by each block's length while its rounded
// positions moved more than a sample off that: it keeps step after all, and a relocation a fifth
// of a beat back that its sample position tells is a jump, not a nudge.
TEST (HostClock, ASamplePositionThatKeepsStepAfterStraysTellsARelocationAgain)
{
    constexpr double rate = 48000.0, samplesPerTick = 12.5; // 1/1920 beat at 120 bpm
    const auto rounded = [] (double samples) { return std::round (samples / samplesPerTick) * samplesPerTick / 24000.0; };
    HostClock clock;
    Motion last = Motion::starts;
    double t = 48000.0;
    for (int k = 0; k < 12; ++k, t += 510.0)
    {
        const bool follows = k < 5;
        Block block { 510, rounded (t), 120.0, follows ? std::llround (rounded (t) * 24000.0) : (long long) t };
        if (k == 11)
            block = { 510, rounded (t - 4800.0), 120.0, (long long) (t - 4800.0) }; // a fifth of a beat back from the last block's end
        const auto start = clock.begin (reportOf (block), block.samples, rate);
        last = start.motion;
        if (k < 11)
        {
            EXPECT_STREQ (nameOf (start.motion), nameOf (k == 0 ? Motion::starts : Motion::continues)) << "block " << k;
        }
        clock.finish();
    }
    EXPECT_STREQ (nameOf (last), nameOf (Motion::jumps));
}
