// A song handed to the audio thread with "Section" and the knobs: blocks never wait for the thread
// that hands it over, and each plays the song before or the song after, whole.
#include "engine/processor/DravoAudioProcessor.h"

#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::noteOns;
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr juce::int64 samplesPerBeat = 24000; // 120 bpm at 48 kHz
constexpr int kick = 36, closedHat = 42;

// A gate the hand-over stops at, in its moment, until the test opens it.
struct HeldHandOver
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, open = false;

    void stopHere()
    {
        std::unique_lock lock (mutex);
        inside = true;
        changed.notify_all();
        // Bounded, so that a broken test fails instead of hanging the suite.
        changed.wait_for (lock, std::chrono::seconds (60), [this] { return open; });
    }
    bool waitUntilInside()
    {
        std::unique_lock lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (60), [this] { return inside; });
    }
    void release()
    {
        const std::lock_guard lock (mutex);
        open = true;
        changed.notify_all();
    }
};

// Plays on another thread, as a host's audio thread does; nullopt when the blocks did not return
// within a limit far beyond what they take.
std::optional<std::vector<Message>> playElsewhere (Harness& h, juce::int64 numSamples, int blockSize)
{
    auto played = std::async (std::launch::async, [&h, numSamples, blockSize] { return h.play (numSamples, blockSize); });
    if (played.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        // A block is stuck: nothing can join it, so the process cannot go on.
        ADD_FAILURE() << "a block waited for the hand-over";
        std::_Exit (1);
    }
    return played.get();
}
} // namespace

// The playing section moves to another place with the song: a block with the new song and the old
// step (or the reverse) would play the section now standing at the other place.
TEST (SongHandOver, BlocksPlayOnWholeWhileAHandOverIsStoppedInItsMoment)
{
    for (const int blockSize : { 32, 256, 1024 })
    {
        SCOPED_TRACE (blockSize);
        Harness h;
        SongMode::SectionedProject song;
        song.sections = { sectionWith ("Kicks", { patternWith ("kicks", { { 0, "x...x...x...x..." } }) }),
                          sectionWith ("Snares", { patternWith ("snares", { { 1, "x...x...x...x..." } }) }) };
        h.processor->liveModel.setSectionedProject (song);
        h.selectSection (0);
        ASSERT_EQ (noteOns (h.play (samplesPerBeat, blockSize)).size(), 1u);

        // Hats added at the front: Kicks, still playing, now stands at step 1.
        auto moved = h.processor->liveModel.getSectionedProject();
        moved.sections.insert (moved.sections.begin(), sectionWith ("Hats", { patternWith ("hats", { { 4, "x.x.x.x.x.x.x.x." } }) }));
        moved.activeSectionIndex = 1;

        HeldHandOver gate;
        h.processor->whileHandingOver = [&gate] { gate.stopHere(); };
        std::thread messageThread ([&] { h.processor->handOverSong (moved, 1); });
        ASSERT_TRUE (gate.waitUntilInside());

        const auto during = playElsewhere (h, 2 * samplesPerBeat, blockSize);
        gate.release();
        messageThread.join();
        h.processor->whileHandingOver = nullptr;
        const auto after = playElsewhere (h, 2 * samplesPerBeat, blockSize);

        ASSERT_TRUE (during && after);
        for (const auto& ons : { noteOns (*during), noteOns (*after) })
        {
            ASSERT_EQ (ons.size(), 2u);
            for (const auto& [sample, note] : ons)
                EXPECT_EQ (note, kick) << "at sample " << sample;
        }
        EXPECT_EQ (noteOns (*after)[0].first, 3 * samplesPerBeat) << "the section plays on in time";
        EXPECT_EQ (h.processor->sectionParameter->getIndex(), 1);
        EXPECT_EQ (h.processor->playheadSection.load(), 1);
    }
}

// A knob handed over with the song: the section plays its old speed until the hand-over ends, then
// the new one as its own (no move of the host's held for it), never the one with the other song.
TEST (SongHandOver, AKnobHandedOverPlaysFromTheBlockThatTakesTheSong)
{
    Harness h;
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Kicks", { patternWith ("kicks", { { 0, "x...x...x...x..." } }) }) };
    h.processor->liveModel.setSectionedProject (song);
    h.selectSection (0);
    ASSERT_EQ (noteOns (h.play (samplesPerBeat, 256)).size(), 1u);

    auto slower = h.processor->liveModel.getSectionedProject();
    slower.sections[0].setKnob (SongMode::speedKnob, 0.0f); // 1/8: a kick every two beats
    DravoAudioProcessor::SongHandOver handOver;
    auto* speed = h.processor->parameters.getParameter ("speed");
    handOver.knobs[SongMode::speedKnob] = speed->convertTo0to1 (0.0f);

    HeldHandOver gate;
    h.processor->whileHandingOver = [&gate] { gate.stopHere(); };
    std::thread messageThread ([&] { h.processor->handOverSong (slower, handOver); });
    ASSERT_TRUE (gate.waitUntilInside());
    const auto during = playElsewhere (h, 2 * samplesPerBeat, 256);
    gate.release();
    messageThread.join();
    h.processor->whileHandingOver = nullptr;
    const auto after = playElsewhere (h, 4 * samplesPerBeat, 256);

    ASSERT_TRUE (during && after);
    EXPECT_EQ (noteOns (*during), (std::vector<std::pair<juce::int64, int>> { { samplesPerBeat, kick }, { 2 * samplesPerBeat, kick } }))
        << "the old speed while the hand-over is under way";
    // At 1/8 the kicks fall every two beats of the host's line.
    EXPECT_EQ (noteOns (*after), (std::vector<std::pair<juce::int64, int>> { { 4 * samplesPerBeat, kick }, { 6 * samplesPerBeat, kick } }));
    EXPECT_FALSE (h.processor->hostSectionMovePending());
    EXPECT_FLOAT_EQ (h.processor->liveModel.getActiveSection().knob (SongMode::speedKnob), 0.0f);
}

// The window edits the live pattern under the model's lock; a section with an empty chain plays
// it on, as copied before, while the lock is held elsewhere.
TEST (SongHandOver, TheLivePatternPlaysOnWhileTheWindowHoldsItsLock)
{
    Harness h;
    SongMode::SectionedProject song;
    song.sections = { sectionWith ("Empty", {}) };
    h.processor->liveModel.setSectionedProject (song);
    h.processor->liveModel.loadPattern (patternWith ("live", { { 4, "x...x...x...x..." } }));
    ASSERT_EQ (noteOns (h.play (samplesPerBeat, 256)), (std::vector<std::pair<juce::int64, int>> { { 0, closedHat } }));

    std::promise<void> held, done;
    auto doneFuture = done.get_future();
    std::thread window ([&] {
        const juce::SpinLock::ScopedLockType scoped (h.processor->liveModel.lock);
        held.set_value();
        doneFuture.wait_for (std::chrono::seconds (60));
    });
    held.get_future().wait();
    const auto during = playElsewhere (h, 2 * samplesPerBeat, 256);
    done.set_value();
    window.join();

    ASSERT_TRUE (during);
    EXPECT_EQ (noteOns (*during),
               (std::vector<std::pair<juce::int64, int>> { { samplesPerBeat, closedHat }, { 2 * samplesPerBeat, closedHat } }));
}
