/*
 * Tests the audition queue, which turns pushed one-shot, hold and release requests into MIDI
 * note-ons and note-offs, one rendered block at a time. Helpers render one block into a fresh
 * juce::MidiBuffer and flatten it into tuples, so a whole block can be compared with one
 * EXPECT_EQ. busyVoices counts the voices that still have samples left. The tests cover one-shot
 * lengths across block boundaries, restarts and voice stealing, held notes, session end and
 * cancel, a full ring, zero-length blocks, rendering without allocation, and a producer thread
 * pushing while the consumer renders.
 */
#include "engine/kits/AuditionQueue.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

using namespace Dravo;
using Kind = AuditionQueue::Kind;

namespace
{
// One message of a block: {sample, on, channel, note, velocity}.
using Message = std::tuple<int, bool, int, int, int>;
using Messages = std::vector<Message>;

// Note-ons carry velocity 100 and note-offs velocity 0. The sample defaults to 0, the start of the
// block, which is where held notes, restarts and steals are expected to land.
Message on (int note, int channel, int sample = 0) { return { sample, true, channel, note, 100 }; }
Message off (int note, int channel, int sample = 0) { return { sample, false, channel, note, 0 }; }

// Iterates the buffer in its stored order, so messages at the same sample keep the order the queue
// wrote them in, for example the note-off before the note-on of a restart.
Messages messagesOf (const juce::MidiBuffer& midi)
{
    Messages messages;
    for (const auto metadata : midi)
    {
        const auto m = metadata.getMessage();
        messages.emplace_back (metadata.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity());
    }
    return messages;
}

// Each call uses a new buffer, so the result holds only the messages written during this one
// block.
Messages render (AuditionQueue& queue, int numSamples = 512, double sampleRate = 48000.0)
{
    juce::MidiBuffer midi;
    queue.renderNextBlock (midi, numSamples, sampleRate);
    return messagesOf (midi);
}

// Only voices with a positive samplesLeft count; a held note sounding without a one-shot leaves
// this at 0, as the held-note test shows.
int busyVoices (const AuditionQueue& queue)
{
    int busy = 0;
    for (const auto& voice : queue.getVoices())
        busy += voice.samplesLeft > 0 ? 1 : 0;
    return busy;
}
} // namespace

// The cases imply a one-shot lasts 5760 samples at 48 kHz and 5292 at 44.1 kHz, counted from a
// note-on at sample 0. The note-off goes where that length runs out (11 × 512 + 128 = 5760), but
// when the length ends exactly at the end of a block it is placed on that block's last sample
// (5292 in a 5292-sample block gives 5291).
TEST (AuditionQueue, OneShotEndsAfterItsLengthAcrossBlocks)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        int offBlock;
        int offSample;
    };
    const Case cases[] = {
        { 48000.0, 512, 11, 128 }, // 5760 samples
        { 44100.0, 5292, 0, 5291 }, // a block exactly as long as the note ends on its last sample
        { 48000.0, 8192, 0, 5760 }, { 44100.0, 1000, 5, 292 }, // 5292 samples
        { 1.0, 64, 0, 1 }, // shorter than a sample still lasts one
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        AuditionQueue queue;
        ASSERT_TRUE (queue.push (Kind::oneShot, 38, 10));

        // Renders two blocks past the note-off block to check that nothing further is emitted once
        // the note has ended.
        for (int block = 0; block <= c.offBlock + 2; ++block)
        {
            Messages expected;
            if (block == 0)
                expected.push_back (on (38, 10));
            if (block == c.offBlock)
                expected.push_back (off (38, 10, c.offSample));
            EXPECT_EQ (render (queue, c.blockSize, c.sampleRate), expected) << "block " << block;
        }
        EXPECT_EQ (busyVoices (queue), 0);
    }
}

// Restriking a sounding note emits a note-off and a note-on at sample 0 and keeps the voice count
// at 2, so the restrike reuses the note's own voice instead of taking a new one.
TEST (AuditionQueue, OneShotOfASoundingNoteRestartsIt)
{
    AuditionQueue queue;
    queue.push (Kind::oneShot, 38, 10);
    queue.push (Kind::oneShot, 40, 10);
    render (queue);
    render (queue); // 1024 samples into both notes

    queue.push (Kind::oneShot, 38, 10);
    EXPECT_EQ (render (queue), (Messages { off (38, 10), on (38, 10) }));
    EXPECT_EQ (busyVoices (queue), 2);

    // Note 40 ends on time; the restarted 38 lasts its full length from the restrike.
    EXPECT_EQ (render (queue, 5760 - 3 * 512), (Messages { off (40, 10, 5760 - 3 * 512 - 1) }));
    // The restrike sits at absolute sample 1024 and ends at 1024 + 5760 = 6784. This block starts
    // at 5760, so the note-off lands at 1024.
    EXPECT_EQ (render (queue, 2048), (Messages { off (38, 10, 1024) }));
}

// With every voice busy, one more push steals voice 0 in the same block: its note 30 gets a
// note-off at sample 0 before the new note-on.
TEST (AuditionQueue, ThirtyThirdOneShotStealsVoiceZero)
{
    AuditionQueue queue;
    Messages expected;
    for (int i = 0; i < AuditionQueue::numVoices; ++i)
    {
        ASSERT_TRUE (queue.push (Kind::oneShot, 30 + i, 16));
        expected.push_back (on (30 + i, 16));
    }
    ASSERT_TRUE (queue.push (Kind::oneShot, 90, 16));
    expected.push_back (off (30, 16));
    expected.push_back (on (90, 16));

    EXPECT_EQ (render (queue), expected);
    EXPECT_EQ (queue.getVoices()[0].note, 90);
    EXPECT_EQ (busyVoices (queue), AuditionQueue::numVoices);
}

// Each case pushes everything before a single render, so every expected message sits at sample 0.
// holdingAfter records whether a held note is still sounding afterwards.
TEST (AuditionQueue, HeldNotesStartAndEndAtSampleZero)
{
    struct Case
    {
        const char* name;
        std::vector<std::tuple<Kind, int, int>> pushes; // kind, note, channel
        Messages expected;
        bool holdingAfter;
    };
    const Case cases[] = {
        { "hold then release in one block", { { Kind::hold, 40, 2 }, { Kind::release, 0, 1 } }, { on (40, 2), off (40, 2) }, false },
        { "a second hold ends the first", { { Kind::hold, 40, 2 }, { Kind::hold, 41, 2 } }, { on (40, 2), off (40, 2), on (41, 2) }, true },
        { "a hold ends a one-shot of its note",
          { { Kind::oneShot, 40, 2 }, { Kind::hold, 40, 2 } },
          { on (40, 2), off (40, 2), on (40, 2) },
          true },
        { "a one-shot restarts the held note",
          { { Kind::hold, 40, 2 }, { Kind::oneShot, 40, 2 } },
          { on (40, 2), off (40, 2), on (40, 2) },
          true },
        { "a one-shot of another channel is a voice",
          { { Kind::hold, 40, 2 }, { Kind::oneShot, 40, 3 } },
          { on (40, 2), on (40, 3) },
          true },
        { "a release without a held note", { { Kind::release, 0, 1 } }, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AuditionQueue queue;
        // The ASSERT stops the whole test if a push is refused, because the expected messages
        // assume that every push was accepted.
        for (const auto& [kind, note, channel] : c.pushes)
            ASSERT_TRUE (queue.push (kind, note, channel));
        EXPECT_EQ (render (queue), c.expected);
        EXPECT_EQ (queue.isHoldingNote(), c.holdingAfter);
    }
}

// A one-shot of the held note restarts it but takes no voice. The twenty silent blocks (10240
// samples, more than 5760) show it keeps sounding as a hold rather than ending on a one-shot
// timer.
TEST (AuditionQueue, HeldNoteUsesNoVoiceAndSoundsUntilReleased)
{
    AuditionQueue queue;
    queue.push (Kind::hold, 50, 1);
    render (queue);
    queue.push (Kind::oneShot, 50, 1);
    EXPECT_EQ (render (queue), (Messages { off (50, 1), on (50, 1) }));
    EXPECT_EQ (busyVoices (queue), 0);

    for (int block = 0; block < 20; ++block)
        EXPECT_TRUE (render (queue).empty());

    queue.push (Kind::release, 0, 1);
    EXPECT_EQ (render (queue), (Messages { off (50, 1) }));
}

TEST (AuditionQueue, SessionEndDropsHoldsButNotOneShots)
{
    AuditionQueue queue;
    queue.push (Kind::hold, 60, 1);
    render (queue);

    // The held note ends; the hold and release queued before the increment are void.
    queue.push (Kind::oneShot, 62, 1);
    // Hold 61 and the release follow the one-shot, yet only the one-shot survives endSession. The
    // held note 60 still receives its note-off.
    queue.push (Kind::hold, 61, 1);
    queue.push (Kind::release, 0, 1);
    queue.endSession();
    EXPECT_EQ (render (queue), (Messages { off (60, 1), on (62, 1) }));
    EXPECT_FALSE (queue.isHoldingNote());

    // Events pushed after the increment carry the new session.
    queue.push (Kind::hold, 63, 1);
    // The new hold starts normally, so endSession voids only the events queued before it.
    EXPECT_EQ (render (queue), (Messages { on (63, 1) }));
}

TEST (AuditionQueue, CancelEndsEverythingAndDropsEarlierEvents)
{
    AuditionQueue queue;
    queue.push (Kind::oneShot, 36, 10);
    queue.push (Kind::hold, 37, 10);
    render (queue);

    queue.push (Kind::oneShot, 38, 10);
    queue.push (Kind::release, 0, 1);
    queue.cancelAll();
    // The held note 37's note-off comes before the voice's note-off for 36. The queued one-shot 38
    // and release produce nothing.
    EXPECT_EQ (render (queue), (Messages { off (37, 10), off (36, 10) }));
    // The twelve empty blocks that follow (6144 samples, more than 5760) would have shown the
    // note-off of any one-shot that cancelAll had missed.
    EXPECT_EQ (busyVoices (queue), 0);
    EXPECT_FALSE (queue.isHoldingNote());

    // Nothing is left to end, and later pushes play again.
    for (int block = 0; block < 12; ++block)
        EXPECT_TRUE (render (queue).empty());
    queue.push (Kind::oneShot, 39, 10);
    EXPECT_EQ (render (queue), (Messages { on (39, 10) }));
}

// Both calls end the same held note. The empty second render shows that neither leaves a second
// note-off pending.
TEST (AuditionQueue, CancelAndSessionEndInOneBlockEndTheHeldNoteOnce)
{
    AuditionQueue queue;
    queue.push (Kind::hold, 44, 5);
    render (queue);
    queue.endSession();
    queue.cancelAll();
    EXPECT_EQ (render (queue), (Messages { off (44, 5) }));
    EXPECT_TRUE (render (queue).empty());
}

// The ring accepts exactly ringSize events and then refuses pushes instead of overwriting. The
// releases used to fill it produce no messages because no note is held.
TEST (AuditionQueue, FullRingRefusesThePushUntilTheAudioThreadTakesEvents)
{
    AuditionQueue queue;
    for (uint32_t i = 0; i < AuditionQueue::ringSize; ++i)
        ASSERT_TRUE (queue.push (Kind::release, 0, 1)) << i;
    EXPECT_FALSE (queue.push (Kind::oneShot, 40, 1));

    // One render consumes every queued event, which frees all slots for the second round of
    // pushes.
    render (queue);
    for (uint32_t i = 0; i < AuditionQueue::ringSize; ++i)
        ASSERT_TRUE (queue.push (Kind::oneShot, (int) i, 1)) << i;
    EXPECT_FALSE (queue.push (Kind::oneShot, 40, 1));

    // The reused slots keep the order of the pushes.
    const auto messages = render (queue);
    ASSERT_EQ (messages.size(), 64u + 32u); // 64 note-ons, of which 32 steal a voice with a note-off
    // The last push carries note 63, so the final message being its note-on shows the ring was
    // drained in push order.
    EXPECT_EQ (messages.back(), on (63, 1));
}

// A zero-sample block still consumes its events. The one-shot and the hold are dropped without
// messages rather than deferred, which the empty render after it confirms.
TEST (AuditionQueue, EmptyBlockConsumesEventsWithoutEffect)
{
    AuditionQueue queue;
    queue.push (Kind::oneShot, 40, 1);
    queue.push (Kind::hold, 41, 1);
    EXPECT_TRUE (render (queue, 0).empty());
    EXPECT_FALSE (queue.isHoldingNote());
    EXPECT_EQ (busyVoices (queue), 0);
    EXPECT_TRUE (render (queue).empty());

    // A release in an empty block still ends the held note, and a sounding one-shot keeps its time.
    queue.push (Kind::hold, 42, 1);
    // The one-shot starts at sample 0 of the 100-sample block, leaving 5660 of its 5760 samples.
    queue.push (Kind::oneShot, 43, 1);
    render (queue, 100);
    queue.push (Kind::release, 0, 1);
    EXPECT_EQ (render (queue, 0), (Messages { off (42, 1) }));
    // A block of exactly the remaining 5660 samples ends the note on its last sample, 5659.
    EXPECT_EQ (render (queue, 5660), (Messages { off (43, 1, 5659) }));
}

// The first playBlocks run lets any lazy allocation happen, and only the second run is counted.
// ensureSize reserves space in the buffer first, so the buffer's own growth is not what is being
// measured.
TEST (AuditionQueue, RenderingAllocatesNothingAfterWarmUp)
{
    AuditionQueue queue;
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const auto playBlocks = [&] {
        for (int block = 0; block < 40; ++block)
        {
            midi.clear();
            // Notes cycle through 0–127 and channels through 1–16. Holds and releases alternate,
            // and every tenth block calls cancelAll, so stealing, restarts and cancels all happen
            // under the counter.
            for (int i = 0; i < 3; ++i)
                queue.push (Kind::oneShot, (block * 3 + i) % 128, 1 + block % 16);
            queue.push (block % 2 == 0 ? Kind::hold : Kind::release, block, 2);
            if (block % 10 == 9)
                queue.cancelAll();
            queue.renderNextBlock (midi, 256, 48000.0);
        }
    };

    playBlocks();
    DravoTest::ScopedAllocationCounter counter;
    playBlocks();
    EXPECT_EQ (counter.allocations(), 0u);
}

// The kit editor pushes on the message thread while the audio thread renders: every accepted
// one-shot is played exactly once, in the order pushed, with its own note and channel.
TEST (AuditionQueue, ConcurrentPushesAreEachPlayedOnceInOrder)
{
    // 20000 pushes are far more than the ring holds, so the producer keeps finding it full and
    // yields until the consumer renders. Each note and channel pair repeats only every 128 × 16 =
    // 2048 pushes, so an out-of-order or duplicated play shows up as a mismatch.
    constexpr int numPushes = 20000;
    const auto noteOf = [] (int i) { return i % 128; };
    const auto channelOf = [] (int i) { return 1 + (i / 128) % 16; };

    AuditionQueue queue;
    std::atomic<bool> producerDone { false };

    std::thread producer ([&] {
        for (int i = 0; i < numPushes; ++i)
            while (! queue.push (Kind::oneShot, noteOf (i), channelOf (i)))
                std::this_thread::yield();
        producerDone.store (true, std::memory_order_release);
    });

    std::vector<std::pair<int, int>> played; // note, channel of every note-on
    played.reserve (numPushes);
    juce::MidiBuffer midi;
    for (;;)
    {
        // The flag is read before rendering. When it is true, every push has already been made,
        // and one render consumes everything still queued, so the loop can stop without losing
        // events.
        const bool lastRound = producerDone.load (std::memory_order_acquire);
        midi.clear();
        queue.renderNextBlock (midi, 64, 48000.0);
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                played.emplace_back (metadata.data[1], (metadata.data[0] & 0x0F) + 1);
        if (lastRound)
            break;
    }
    producer.join();

    ASSERT_EQ (played.size(), (size_t) numPushes);
    for (int i = 0; i < numPushes; ++i)
        ASSERT_EQ (played[(size_t) i], std::make_pair (noteOf (i), channelOf (i))) << "push " << i;
}
