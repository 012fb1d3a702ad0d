// The audio thread never enters the allocator: not in a steady block, nor where the chain slot or
// the section changes, a queued section takes over, the kit, note layers or channels change, or a
// host state is loaded while the song plays. Every block is counted on its own, at the smallest,
// a usual and the largest block size, from the first block played.
#include "engine/processor/ParameterIds.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr int numSections = 8;
constexpr int patternsPerSection = 4;

// Eight sections of four one-bar patterns: the slot changes at every bar line. The patterns take
// their notes in each of the ways a slot can (note layers, a note mapping, the live layers), mix
// ratchets, bracket groups, 32-step rows and chances, and one step holds a bracket group far
// longer than the 64 sub-hits that are kept.
SongMode::SectionedProject slotPerBarSong()
{
    const std::string longGroup = "[" + std::string (100000, 'x') + "]...............";
    SongMode::SectionedProject song;
    for (int s = 0; s < numSections; ++s)
    {
        std::vector<Dravo::PatternData> chain;
        for (int p = 0; p < patternsPerSection; ++p)
        {
            auto pattern = patternWith ("Bar " + std::to_string (s) + "." + std::to_string (p),
                                        { { 0, "x..3x..[xgx]x..3x.x." },
                                          { 1, "....x.......x..[xxxx]" },
                                          { 2, s % 2 == 0 ? "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." : longGroup },
                                          { 4, "xxxxxxxxxxxxxxxx" },
                                          { 5, "..a...a...a...a." } });
            pattern.probabilities[4] = std::vector<int> (16, 40 + 10 * p);
            if (p == 1)
                pattern.noteLayers[1] = { 38, 40 };
            if (p == 2)
                pattern.noteMappings[0] = 35;
            chain.push_back (pattern);
        }
        song.sections.push_back (sectionWith ("Section " + juce::String (s + 1), chain));
    }
    return song;
}

class PlaybackAllocation : public ::testing::TestWithParam<int>
{
protected:
    PlaybackAllocation()
    {
        h.processor->liveModel.setSectionedProject (slotPerBarSong());
        h.setParameter (Dravo::ParameterIds::humanize, 1.0f);
        h.setParameter (Dravo::ParameterIds::drift, 1.0f);
        h.setParameter (Dravo::ParameterIds::chaos, 1.0f);
        messages.reserve (1 << 20);
    }

    int blockSize() const { return GetParam(); }
    juce::int64 samplesPerBar() const { return 4 * 24000; } // 120 bpm at 48 kHz

    // Plays the bars block by block, calling change (bar) before the first block of each bar;
    // every block must make no heap call.
    void playBars (int bars, const std::function<void (int)>& change = {})
    {
        for (int bar = 0; bar < bars; ++bar)
        {
            if (change)
                change (bar);
            const auto barEnd = (bar + 1) * samplesPerBar();
            while (h.samplesPlayed < barEnd)
            {
                size_t heapCalls = 0;
                h.playBlock ((int) std::min<juce::int64> (blockSize(), barEnd - h.samplesPlayed), messages, &heapCalls);
                ASSERT_EQ (heapCalls, 0u) << "block at sample " << h.samplesPlayed << " of bar " << bar;
            }
        }
        ASSERT_GT (messages.size(), 100u) << "the song played";
    }

    Harness h;
    std::vector<Message> messages;
};

TEST_P (PlaybackAllocation, SlotChangesEveryBarUnderAutoAdvance)
{
    h.selectSection (numSections);
    playBars (2 * numSections * patternsPerSection + 3); // twice through the song and into it again
    EXPECT_EQ (h.processor->playheadSection.load(), 0);
    EXPECT_EQ (h.processor->playheadSlot.load(), 2);
}

TEST_P (PlaybackAllocation, SectionChangesQueuedSectionsAndModeRequests)
{
    h.selectSection (0);
    playBars (24, [this] (int bar) {
        switch (bar % 6)
        {
        case 1:
            h.selectSection ((bar / 6) % numSections + 1);
            break; // switches at once
        case 2:
            h.queueSection ((bar + 3) % numSections);
            break; // waits for the section's end
        case 3:
            h.processor->requestedPlaybackMode.store (1);
            break;
        case 5:
            h.processor->requestedPlaybackMode.store (0);
            break;
        default:
            break;
        }
    });
    EXPECT_GE (h.processor->playheadSection.load(), 0);
}

TEST_P (PlaybackAllocation, KitNoteChannelOctaveAndMuteChanges)
{
    h.selectSection (numSections);
    const char* kits[] = { "tr8s", "multi_channel", "gm_standard" };
    playBars (12, [this, &kits] (int bar) {
        auto& processor = *h.processor;
        switch (bar % 4)
        {
        case 0:
            processor.activateDeviceProfile (kits[(bar / 4) % 3], false, false);
            break;
        case 1:
            processor.liveModel.setInstrumentNote (1, bar % 8 == 1 ? 40 : 38);
            break;
        case 2:
            processor.liveModel.setInstrumentChannels ({ { 0, 1 + bar % 16 }, { 4, 3 } });
            break;
        default:
            processor.liveModel.setOctaveOffset (bar % 3 - 1);
            h.setParameter (Dravo::ParameterIds::muteSN, (float) (bar % 2));
            break;
        }
        processor.playheadSlot.store (-1); // as the editor asks after such a change
    });
}

TEST_P (PlaybackAllocation, StateLoadsWhilePlaying)
{
    juce::MemoryBlock autoAdvance, manual;
    {
        DravoTest::TemporaryHome home;
        DravoAudioProcessor source;
        source.activateDeviceProfile ("tr8s", false, false);
        source.liveModel.setSectionedProject (slotPerBarSong());
        source.sectionParameter->setValue (1.0f);
        source.getStateInformation (autoAdvance);

        auto shorter = slotPerBarSong();
        shorter.sections.resize (3);
        source.activateDeviceProfile ("multi_channel", false, false);
        source.liveModel.setSectionedProject (shorter);
        source.sectionParameter->setValue (source.sectionParameter->valueForIndex (1));
        source.getStateInformation (manual);
    }

    playBars (10, [this, &autoAdvance, &manual] (int bar) {
        if (bar % 3 != 1)
            return;
        const auto& state = bar % 2 == 0 ? autoAdvance : manual;
        h.processor->setStateInformation (state.getData(), (int) state.getSize());
    });
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PlaybackAllocation, ::testing::Values (64, 512, 1024),
                          [] (const ::testing::TestParamInfo<int>& size) { return "block" + std::to_string (size.param); });

// A real audio thread plays while the test's thread changes the song, the kit and the note
// layers and loads host states as fast as it can: the audio thread's own allocator entries are
// counted, block by block.
TEST (PlaybackAllocationWhileChanging, TheAudioThreadNeverEntersTheAllocator)
{
    Harness h;
    h.processor->liveModel.setSectionedProject (slotPerBarSong());
    h.selectSection (numSections);
    juce::MemoryBlock state;
    h.processor->getStateInformation (state);

    std::atomic<bool> stop { false };
    std::atomic<size_t> blocks { 0 }, blocksThatAllocated { 0 };
    std::thread audio ([&] {
        std::vector<Message> messages;
        messages.reserve (1 << 22);
        while (! stop.load())
        {
            size_t heapCalls = 0;
            h.playBlock (512, messages, &heapCalls);
            blocksThatAllocated += heapCalls > 0 ? 1 : 0;
            ++blocks;
            if (messages.size() > messages.capacity() - 4096)
                messages.clear();
        }
    });

    auto song = slotPerBarSong();
    for (int round = 0; round < 40 || blocks.load() < 2000; ++round)
    {
        auto& processor = *h.processor;
        switch (round % 5)
        {
        case 0:
            processor.setStateInformation (state.getData(), (int) state.getSize());
            break;
        case 1:
            std::rotate (song.sections.begin(), song.sections.begin() + 1, song.sections.end());
            processor.liveModel.setSectionedProject (song);
            break;
        case 2:
            processor.activateDeviceProfile (round % 2 == 0 ? "tr8s" : "gm_standard", false, false);
            break;
        case 3:
            processor.liveModel.setInstrumentNote (1, round % 2 == 0 ? 40 : 38);
            break;
        default:
            processor.playheadSlot.store (-1);
            break;
        }
    }
    stop.store (true);
    audio.join();

    EXPECT_GE (blocks.load(), 2000u);
    EXPECT_EQ (blocksThatAllocated.load(), 0u);
}
} // namespace
