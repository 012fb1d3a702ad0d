#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"
#include "engine/pattern/SpeedTable.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::noteOns;
using DravoTest::patternWith;
using DravoTest::sectionWith;

// Section A plays kicks (note 36) on every beat, section B snares (38) on every beat.
SongMode::SectionedProject twoSections (int mode = SongMode::loopSection)
{
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("A", { patternWith ("kicks", { { 0, "x...x...x...x..." } }) }),
                      sectionWith ("B", { patternWith ("snares", { { 1, "x...x...x...x..." } }) }) };
    song.sectionPlaybackMode = mode;
    return song;
}

constexpr juce::int64 samplesPerBeat = 24000; // 120 bpm at 48 kHz
} // namespace

TEST (PlaybackTransport, FreshInstanceHasOneSectionHoldingInit)
{
    Harness h;
    auto& model = h.processor->liveModel;
    EXPECT_EQ (model.getNumSections(), 1);
    EXPECT_EQ (model.getSectionName (0), "Section 1");
    const auto chain = model.getActiveSectionPatterns();
    ASSERT_EQ (chain.patterns.size(), 1u);
    EXPECT_EQ (chain.patterns[0].name, "Init");
    const auto sectionTexts = h.processor->sectionParameter->getAllValueStrings();
    ASSERT_EQ (sectionTexts.size(), 33);
    EXPECT_EQ (sectionTexts[0], "Section 1");
    EXPECT_EQ (sectionTexts[32], "Auto-Advance");
    EXPECT_EQ (h.processor->sectionParameter->getIndex(), 0);
    EXPECT_EQ (h.processor->playheadSection.load(), -1);
    EXPECT_EQ (h.processor->playheadSlot.load(), -1);
    EXPECT_EQ (h.processor->getParameters().size(), 12);
    EXPECT_EQ (h.processor->getParameters()[11]->getName (100), "Section");
}

TEST (PlaybackTransport, ManualFollowingRepeatsQueuesAndSwitches)
{
    Harness h;
    h.processor->liveModel.setSectionedProject (twoSections());

    auto ons = noteOns (h.play (9 * samplesPerBeat, 512));
    ASSERT_EQ (ons.size(), 9u);
    for (const auto& [sample, note] : ons)
        EXPECT_EQ (note, 36) << "section A repeats";

    // Changing the parameter switches at once; the section starts from its beginning there.
    h.selectSection (1);
    ons = noteOns (h.play (samplesPerBeat, 512));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0], (std::pair<juce::int64, int> { 9 * samplesPerBeat, 38 }));
    EXPECT_EQ (h.processor->playheadSection.load(), 1);

    // A request from the editor waits until the section's four beats are used up (beat 13).
    h.queueSection (0);
    ons = noteOns (h.play (6 * samplesPerBeat, 512));
    ASSERT_EQ (ons.size(), 6u);
    EXPECT_EQ (ons[2], (std::pair<juce::int64, int> { 12 * samplesPerBeat, 38 }));
    EXPECT_EQ (ons[3], (std::pair<juce::int64, int> { 13 * samplesPerBeat, 36 }));
    EXPECT_EQ (h.processor->playheadSection.load(), 0);
}

TEST (PlaybackTransport, ModeRequestsAdvanceOrRepeat)
{
    Harness h;
    h.processor->liveModel.setSectionedProject (twoSections());
    h.play (samplesPerBeat, 512);

    h.processor->requestedPlaybackMode.store (1);
    auto ons = noteOns (h.play (15 * samplesPerBeat, 512));
    std::vector<int> perBar;
    for (size_t i = 0; i < ons.size(); i += 4)
        perBar.push_back (ons[i].second);
    EXPECT_EQ (perBar, (std::vector<int> { 36, 38, 36, 38 })) << "advances and wraps";

    // At beat 16 section B has just ended and repeats, as the follower no longer advances.
    h.processor->requestedPlaybackMode.store (0);
    ons = noteOns (h.play (8 * samplesPerBeat, 512));
    for (const auto& [sample, note] : ons)
        EXPECT_EQ (note, 38) << "repeats the section it is in";
}

TEST (PlaybackTransport, AutoAdvanceTilesTheSongFromZeroAndLoops)
{
    Harness h;
    auto song = twoSections();
    song.sections[0].repeatCount = 2; // 8 beats, then B for 4
    h.processor->liveModel.setSectionedProject (song);
    h.selectSection (2);
    ASSERT_EQ (h.processor->sectionParameter->getText (h.processor->sectionParameter->getValue(), 20), "Auto-Advance");

    const auto ons = noteOns (h.play (13 * samplesPerBeat, 480));
    ASSERT_EQ (ons.size(), 13u);
    for (int beat = 0; beat < 13; ++beat)
        EXPECT_EQ (ons[(size_t) beat], (std::pair<juce::int64, int> { beat * samplesPerBeat, beat >= 8 && beat < 12 ? 38 : 36 })) << beat;

    // Starting in the middle of the song locates the section that owns the position.
    Harness late;
    late.processor->liveModel.setSectionedProject (song);
    late.selectSection (2);
    late.moveTo (34.0); // 34 mod 12 = 10: section B
    const auto lateOns = noteOns (late.play (samplesPerBeat, 512));
    ASSERT_FALSE (lateOns.empty());
    EXPECT_EQ (lateOns[0].second, 38);
    EXPECT_EQ (late.processor->playheadSection.load(), 1);
}

TEST (PlaybackTransport, SlowSpeedScalesStepsButNotSlots)
{
    Harness h;
    auto song = twoSections (SongMode::advanceSections);
    h.processor->liveModel.setSectionedProject (song);
    h.setParameter (Dravo::ParameterIds::speed, 1.0f); // "1/8T", factor 0.75
    h.selectSection (2);

    const auto messages = h.play (8 * samplesPerBeat, 512);
    EXPECT_DOUBLE_EQ (h.processor->scaledTempo.load(), 90.0);
    EXPECT_NEAR (h.processor->scaledPosition.load(), 0.75 * (8.0 - 512.0 / samplesPerBeat), 1.0e-9);

    // Steps every 4 / 3 host beats; section B still takes over at host beat 4.
    const auto ons = noteOns (messages);
    ASSERT_GE (ons.size(), 4u);
    EXPECT_EQ (ons[0], (std::pair<juce::int64, int> { 0, 36 }));
    EXPECT_EQ (ons[1], (std::pair<juce::int64, int> { 32000, 36 }));
    EXPECT_EQ (ons[2], (std::pair<juce::int64, int> { 64000, 36 }));
    EXPECT_EQ (ons[3], (std::pair<juce::int64, int> { 96000, 38 }));
}

TEST (PlaybackTransport, JumpsAndStopsEndSoundingNotesAtSampleZero)
{
    Harness h;
    h.processor->liveModel.setSectionedProject (twoSections());
    h.play (6 * samplesPerBeat + 100, 512);

    // A loop back by four beats: the sounding kick ends at the first sample of the next block.
    h.moveTo (h.playHead.ppq - 4.0);
    std::vector<Message> messages;
    h.playBlock (512, messages);
    ASSERT_FALSE (messages.empty());
    EXPECT_EQ (messages[0], (Message { h.samplesPlayed - 512, false, 10, 36, 0 }));

    // A position a little off the expected one is no jump.
    h.moveTo (h.playHead.ppq + 0.0005);
    messages.clear();
    h.playBlock (512, messages);
    EXPECT_TRUE (messages.empty());

    // Stopping ends the notes and publishes no section; the scaled position stays.
    h.play (samplesPerBeat, 512);
    const double lastPosition = h.processor->scaledPosition.load();
    h.playHead.playing = false;
    messages.clear();
    h.playBlock (512, messages);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_FALSE (std::get<1> (messages[0]));
    EXPECT_EQ (h.processor->playheadSection.load(), -1);
    EXPECT_EQ (h.processor->scaledPosition.load(), lastPosition);
    EXPECT_FALSE (h.processor->hostPlaying.load());
    h.playBlock (512, messages);
    EXPECT_EQ (messages.size(), 1u);
}

TEST (PlaybackTransport, EmptyChainPlaysTheLivePattern)
{
    Harness h;
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Empty", {}) };
    h.processor->liveModel.setSectionedProject (song);
    h.processor->liveModel.loadPattern (patternWith ("live", { { 4, "x.x.x.x.x.x.x.x." } }));

    const auto ons = noteOns (h.play (samplesPerBeat, 256));
    EXPECT_EQ (h.processor->playheadSection.load(), -1);
    EXPECT_EQ (h.processor->playheadSlot.load(), -1);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].second, 42);
}

TEST (PlaybackTransport, UnusablePositionsCountAsStopped)
{
    for (double ppq : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300 })
    {
        Harness h;
        h.processor->liveModel.setSectionedProject (twoSections (SongMode::advanceSections));
        h.selectSection (2);
        h.moveTo (ppq);
        std::vector<Message> messages;
        h.playBlock (512, messages);
        EXPECT_TRUE (messages.empty());
        EXPECT_EQ (h.processor->playheadSection.load(), -1);
    }

    Harness noPosition;
    noPosition.playHead.hasPosition = false;
    std::vector<Message> messages;
    noPosition.playBlock (512, messages);
    EXPECT_TRUE (messages.empty());
}

// The same song played with any block size gives the same MIDI, sample for sample: chain slots
// change at their own sample even inside a block, and no step is played twice or skipped where
// one block ends and the next begins. The tempos put every hit on a whole sample, so that no
// offset rounds half way.
TEST (PlaybackTransport, OutputDoesNotDependOnTheBlockSize)
{
    SongMode::SectionedProject song;
    auto triplets = patternWith ("triplets", { { 0, "x..3x..[xgx]x..3x.x." }, { 4, "xxxxxxxxxxxxxxxx" } });
    auto backbeat = patternWith ("backbeat", { { 1, "....x.......x..." }, { 5, "..x...x...x...x." } }, 2);
    song.sections = { sectionWith ("A", { triplets, backbeat }), sectionWith ("B", { backbeat, triplets }, 2) };

    struct Setup
    {
        double rate;
        double bpm;
        int speed;
    };
    for (const auto& setup :
         { Setup { 48000.0, 120.0, 1 }, Setup { 48000.0, 120.0, 3 }, Setup { 44100.0, 126.0, 2 }, Setup { 44100.0, 126.0, 4 } })
    {
        std::vector<Message> reference;
        for (int blockSize : { 64, 100, 480, 512, 1000, 1024 })
        {
            SCOPED_TRACE ("rate " + std::to_string (setup.rate) + " speed " + std::to_string (setup.speed) + " block "
                          + std::to_string (blockSize));
            Harness h (setup.rate);
            h.playHead.bpm = setup.bpm;
            h.processor->liveModel.setSectionedProject (song);
            h.setParameter (Dravo::ParameterIds::speed, (float) setup.speed);
            h.setParameter (Dravo::ParameterIds::chaos, 0.5f);
            h.selectSection (2);

            const auto messages = h.play ((juce::int64) (setup.rate * 30.0), blockSize);
            if (reference.empty())
            {
                reference = messages;
                ASSERT_GT (reference.size(), 100u);
                continue;
            }
            ASSERT_EQ (messages.size(), reference.size());
            EXPECT_EQ (messages, reference);
        }
    }
}

// Some hosts report positions rounded to a few decimals: consecutive blocks then overlap or leave
// gaps on the time line, well below what counts as a jump. Every hit must still play once.
TEST (PlaybackTransport, EveryHitPlaysOnceWhenTheHostRoundsItsPositions)
{
    for (double quantum : { 1.0e-4, 3.0e-5 })
    {
        Harness h;
        h.ppqQuantum = quantum;
        SongMode::SectionedProject song;
        song.sections = { sectionWith ("Hats", { patternWith ("hats", { { 4, "xxxxxxxxxxxxxxxx" } }) }) };
        h.processor->liveModel.setSectionedProject (song);
        h.setParameter (Dravo::ParameterIds::speed, 1.0f); // "1/8T": a step every 8000 samples

        const auto ons = noteOns (h.play (48 * samplesPerBeat, 480));
        ASSERT_EQ (ons.size(), 144u) << quantum;
        for (size_t i = 1; i < ons.size(); ++i)
            EXPECT_NEAR ((double) (ons[i].first - ons[i - 1].first), 8000.0, 3.0) << i;
    }
}

TEST (PlaybackTransport, SteadyBlocksAllocateNothing)
{
    Harness h;
    SongMode::SectionedProject song;
    std::string dense;
    for (int step = 0; step < 32; ++step)
        dense += step % 2 == 0 ? "3" : "x";
    std::map<int, std::string> rows;
    for (int row = 0; row < 6; ++row)
        rows[row] = dense;
    song.sections = { sectionWith ("Dense", { patternWith ("dense", rows, 8) }) };
    h.processor->liveModel.setSectionedProject (song);
    h.setParameter (Dravo::ParameterIds::chaos, 1.0f);
    h.setParameter (Dravo::ParameterIds::humanize, 1.0f);

    std::vector<Message> messages;
    messages.reserve (100000);
    juce::AudioBuffer<float> audio (2, 512);
    h.play (4 * 512, 512); // the slot is loaded

    DravoTest::ScopedAllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        h.midi.clear();
        h.processor->processBlock (audio, h.midi);
        h.advanceTransport (512);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (h.processor->playheadSlot.load(), 0);
}

namespace
{
std::vector<std::pair<int, int>> channelsAndNotesOn (const std::vector<Message>& messages)
{
    std::vector<std::pair<int, int>> notes;
    for (const auto& m : messages)
        if (std::get<1> (m))
            notes.emplace_back (std::get<2> (m), std::get<3> (m));
    return notes;
}
} // namespace

// Every block of the same slot of the same song plays the same rows, until a note is auditioned on
// one of them (it takes the row's place from the next block), the audition ends (the row's own
// note comes back), or the song changes under the slot.
TEST (PlaybackTransport, TheRowsASlotPlaysFollowAnAuditionAndASongChangeFromTheNextBlock)
{
    Harness h;
    h.processor->liveModel.setSectionedProject (twoSections());
    using Notes = std::vector<std::pair<int, int>>;
    EXPECT_EQ (channelsAndNotesOn (h.play (2 * samplesPerBeat, 512)), (Notes { { 10, 36 }, { 10, 36 } }));

    h.processor->playbackModel.previewNotes[0].store ((50 + 1) | (3 << 8));
    EXPECT_EQ (channelsAndNotesOn (h.play (2 * samplesPerBeat, 512)), (Notes { { 3, 50 }, { 3, 50 } }));

    h.processor->playbackModel.previewNotes[0].store (0);
    EXPECT_EQ (channelsAndNotesOn (h.play (2 * samplesPerBeat, 512)), (Notes { { 10, 36 }, { 10, 36 } }));

    // The same section, now on the snare row.
    auto song = twoSections();
    song.sections[0] = sectionWith ("A", { patternWith ("snares", { { 1, "x...x...x...x..." } }) });
    h.processor->liveModel.setSectionedProject (song);
    EXPECT_EQ (channelsAndNotesOn (h.play (2 * samplesPerBeat, 512)), (Notes { { 10, 38 }, { 10, 38 } }));
}
