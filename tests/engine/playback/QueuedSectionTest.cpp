// What the window asks of section playback reaches the audio thread as two writes, a request and
// the Section parameter's move, which may fall into different blocks: a queued section still starts
// where the playing one ends, and a section that plays when Auto-Advance goes off carries on.

#include "engine/processor/DravoAudioProcessor.h"

#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using DravoTest::Harness;
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr juce::int64 samplesPerBeat = 24000; // 120 bpm at 48 kHz
constexpr int blockSize = 512;

// Section A plays kicks (36) on every beat, B snares (38), C toms; each lasts one bar.
SongMode::SectionedProject threeSections()
{
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("A", { patternWith ("kicks", { { 0, "x...x...x...x..." } }) }),
                      sectionWith ("B", { patternWith ("snares", { { 1, "x...x...x...x..." } }) }),
                      sectionWith ("C", { patternWith ("toms", { { 2, "x...x...x...x..." } }) }) };
    return song;
}

// The first note-on at or after `from`, as {sample, note}; {-1, -1} when none.
std::pair<juce::int64, int> firstNoteFrom (const std::vector<DravoTest::Message>& messages, juce::int64 from)
{
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<0> (m) >= from)
            return { std::get<0> (m), std::get<3> (m) };
    return { -1, -1 };
}
} // namespace

TEST (QueuedSection, StartsAtTheBoundaryWhicheverBlockTheParameterMoveReaches)
{
    struct Case
    {
        const char* name;
        int blocksBetween; // blocks played between the request and the parameter move; -1 for no move
        juce::int64 moveAt; // or at this sample, when later
    };
    const Case cases[] = {
        { "both before the same block", 0, 0 },
        { "the parameter one block later", 1, 0 },
        { "the parameter ten blocks later", 10, 0 },
        { "the parameter after the boundary", 0, 4 * samplesPerBeat + 2000 },
        { "no parameter move", -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Harness h;
        h.processor->liveModel.setSectionedProject (threeSections());
        auto heard = h.play (samplesPerBeat + 1000, blockSize); // A plays

        h.queueSection (1);
        if (c.blocksBetween == 0 && c.moveAt == 0)
            h.selectSection (1);
        while (c.blocksBetween >= 0 && h.samplesPlayed < 8 * samplesPerBeat)
        {
            const bool due = (c.blocksBetween > 0 && h.samplesPlayed >= samplesPerBeat + 1000 + c.blocksBetween * blockSize)
                || (c.moveAt > 0 && h.samplesPlayed >= c.moveAt);
            if (due)
            {
                h.selectSection (1);
                break;
            }
            const auto block = h.play (blockSize, blockSize);
            heard.insert (heard.end(), block.begin(), block.end());
        }
        const auto rest = h.play (8 * samplesPerBeat - h.samplesPlayed, blockSize);
        heard.insert (heard.end(), rest.begin(), rest.end());

        EXPECT_EQ (firstNoteFrom (heard, samplesPerBeat + 1000), (std::pair<juce::int64, int> { 2 * samplesPerBeat, 36 })) << "A plays on";
        EXPECT_EQ (firstNoteFrom (heard, 3 * samplesPerBeat + 1), (std::pair<juce::int64, int> { 4 * samplesPerBeat, 38 }))
            << "B starts on the bar line";
        EXPECT_EQ (firstNoteFrom (heard, 4 * samplesPerBeat + 1), (std::pair<juce::int64, int> { 5 * samplesPerBeat, 38 }))
            << "and is not started again";
        EXPECT_EQ (h.processor->playheadSection.load(), 1) << "B repeats";
    }
}

// A host that moves the parameter to another section still switches at once.
TEST (QueuedSection, AParameterMoveToAnotherSectionStillSwitchesAtOnce)
{
    Harness h;
    h.processor->liveModel.setSectionedProject (threeSections());
    h.play (samplesPerBeat + 1000, blockSize);
    h.queueSection (1);
    h.play (blockSize, blockSize);

    const auto at = h.samplesPlayed;
    h.selectSection (2);
    const auto heard = h.play (samplesPerBeat, blockSize);
    const int tom = h.processor->liveModel.getInstrumentNote (2);
    const auto first = firstNoteFrom (heard, at);
    EXPECT_EQ (first.second, tom) << "C plays, not the queued B";
    EXPECT_LT (first.first, 4 * samplesPerBeat) << "before A's bar ends";
}

// Auto-Advance turned off while a section of two bars plays its second: the section repeats from
// where it is, whether the parameter's move reaches the same block as the mode request or a later one
// (the audio thread drops a mode request while the parameter still reads Auto-Advance).
TEST (QueuedSection, AutoAdvanceTurnedOffLetsThePlayingSectionCarryOn)
{
    struct Case
    {
        const char* name;
        int blocksBetween;
    };
    const Case cases[] = { { "the same block", 0 }, { "the parameter a block later", 1 }, { "the parameter ten blocks later", 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Harness h;
        auto song = threeSections();
        song.sections[1].sequence.patterns.push_back (patternWith ("toms", { { 2, "x...x...x...x..." } }));
        song.sectionPlaybackMode = SongMode::advanceSections;
        h.processor->liveModel.setSectionedProject (song);
        h.selectSection (3); // Auto-Advance
        const int tom = h.processor->liveModel.getInstrumentNote (2), snare = h.processor->liveModel.getInstrumentNote (1);

        // A's bar, B's first bar, then into B's second bar (its toms).
        h.play (9 * samplesPerBeat + 1000, blockSize);
        ASSERT_EQ (h.processor->playheadSection.load(), 1);
        ASSERT_EQ (h.processor->playheadSlot.load(), 1);

        h.processor->requestedPlaybackMode.store (0);
        for (int i = 0; i < c.blocksBetween; ++i)
            h.play (blockSize, blockSize);
        h.selectSection (1);
        const auto from = h.samplesPlayed;
        const auto heard = h.play (16 * samplesPerBeat - h.samplesPlayed, blockSize);

        EXPECT_EQ (firstNoteFrom (heard, from).second, tom) << "B's second bar plays on";
        EXPECT_EQ (firstNoteFrom (heard, 12 * samplesPerBeat), (std::pair<juce::int64, int> { 12 * samplesPerBeat, snare }))
            << "then B again from its first bar";
        EXPECT_EQ (h.processor->playheadSection.load(), 1) << "B repeats instead of moving on to C";
    }
}
