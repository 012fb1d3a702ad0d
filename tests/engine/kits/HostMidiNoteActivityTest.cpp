/*
 * Drives HostMidiNoteActivity with hand-built MIDI buffers through processIncoming and reads the
 * result back through getSnapshot. Each snapshot holds per-note held flags, running note-on
 * counts, the last note and a sequence number. Held state is tracked per channel and can be
 * released by note-offs, by controllers 120 and 123, or by reset; reset clears held notes but
 * keeps the counts, the last note and the sequence. The tests also cover messages that must be
 * ignored, saturation of the held count and that processing allocates no memory.
 */
#include "engine/kits/HostMidiNoteActivity.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace Dravo;

namespace
{
using Bytes = std::vector<uint8_t>;

// Each message is placed at the next sample position (0, 1, 2 and so on), so the buffer keeps the
// given order.
juce::MidiBuffer bufferOf (std::initializer_list<Bytes> messages)
{
    juce::MidiBuffer midi;
    int sample = 0;
    for (const auto& bytes : messages)
        midi.addEvent (bytes.data(), (int) bytes.size(), sample++);
    return midi;
}

// Channels are 1-based here and become the low four bits of the status byte: noteOn (1, 60) gives
// 0x90, 60, 100.
Bytes noteOn (int channel, int note, int velocity = 100)
{
    return { static_cast<uint8_t> (0x90 | (channel - 1)), static_cast<uint8_t> (note), static_cast<uint8_t> (velocity) };
}

// Release velocity is fixed at 64; only the channel and the note matter to the tests.
Bytes noteOff (int channel, int note) { return { static_cast<uint8_t> (0x80 | (channel - 1)), static_cast<uint8_t> (note), 64 }; }

Bytes controller (int channel, int number, int value = 0)
{
    return { static_cast<uint8_t> (0xB0 | (channel - 1)), static_cast<uint8_t> (number), static_cast<uint8_t> (value) };
}
} // namespace

TEST (HostMidiNoteActivity, StartsWithNothingHeldAndNoLastNote)
{
    const HostMidiNoteActivity activity;
    const auto snapshot = activity.getSnapshot();
    for (int note = 0; note < HostMidiNoteActivity::numNotes; ++note)
    {
        EXPECT_FALSE (snapshot.held[(size_t) note]);
        EXPECT_EQ (snapshot.noteOnCount[(size_t) note], 0);
    }
    EXPECT_EQ (snapshot.lastNote, -1);
    EXPECT_EQ (snapshot.lastSequence, 0);
}

TEST (HostMidiNoteActivity, HeldTotalsFollowChannelsAllNotesOffAndReset)
{
    HostMidiNoteActivity activity;
    // Note 60 on two channels counts twice, and all three note-ons advance the sequence to 3.
    activity.processIncoming (bufferOf ({ noteOn (1, 60), noteOn (2, 60), noteOn (1, 64) }));

    auto snapshot = activity.getSnapshot();
    EXPECT_TRUE (snapshot.held[60]);
    EXPECT_EQ (snapshot.noteOnCount[60], 2);
    EXPECT_EQ (snapshot.lastNote, 64);
    EXPECT_EQ (snapshot.lastSequence, 3);

    // CC 123 on channel 1 ends channel 1's notes only: note 60 is still held on channel 2.
    activity.processIncoming (bufferOf ({ controller (1, 123) }));
    snapshot = activity.getSnapshot();
    EXPECT_TRUE (snapshot.held[60]);
    EXPECT_FALSE (snapshot.held[64]);

    activity.processIncoming (bufferOf ({ noteOff (2, 60) }));
    EXPECT_FALSE (activity.getSnapshot().held[60]);

    // These two note-ons raise the count of 60 to 4 and the sequence to 5; reset then clears held
    // but keeps those values.
    activity.processIncoming (bufferOf ({ noteOn (1, 60), noteOn (2, 60) }));
    activity.reset();
    snapshot = activity.getSnapshot();
    EXPECT_FALSE (snapshot.held[60]);
    EXPECT_EQ (snapshot.noteOnCount[60], 4);
    EXPECT_EQ (snapshot.lastNote, 60);
    EXPECT_EQ (snapshot.lastSequence, 5);

    // After a reset a stray note-off leaves nothing negative behind.
    activity.processIncoming (bufferOf ({ noteOff (1, 60), noteOn (1, 60) }));
    EXPECT_TRUE (activity.getSnapshot().held[60]);
    activity.processIncoming (bufferOf ({ noteOff (1, 60) }));
    EXPECT_FALSE (activity.getSnapshot().held[60]);
}

TEST (HostMidiNoteActivity, OnlyCompleteNoteAndAllNotesOffMessagesCount)
{
    struct Case
    {
        const char* name;
        Bytes message;
        // Every case uses a fresh tracker that has just seen one note-on of 60 on channel 1, so
        // the sequence only reaches 2 when another note-on arrives.
        bool stillHeld; // note 60 was held once on channel 1 before
        int noteOnCount; // of note 60 afterwards
        int lastSequence;
    };
    const Case cases[] = {
        { "note-on with velocity 0 is a note-off", noteOn (1, 60, 0), false, 1, 1 },
        { "note-off", noteOff (1, 60), false, 1, 1 },
        { "note-off of another channel", noteOff (2, 60), true, 1, 1 },
        { "another note-on", noteOn (1, 60), true, 2, 2 },
        { "CC 120", controller (1, 120), false, 1, 1 },
        { "CC 123", controller (1, 123), false, 1, 1 },
        { "CC 121", controller (1, 121), true, 1, 1 },
        { "CC 123 of another channel", controller (16, 123), true, 1, 1 },
        { "two-byte note-off", { 0x80, 60 }, true, 1, 1 },
        { "two-byte note-on", { 0x90, 60 }, true, 1, 1 },
        { "polyphonic pressure", { 0xA0, 60, 0 }, true, 1, 1 },
        { "pitch bend", { 0xE0, 0, 0 }, true, 1, 1 },
        { "system exclusive", { 0xF0, 0x7E, 0x90, 0xF7 }, true, 1, 1 },
        { "note above 127", { 0x80, 0xBC, 0 }, true, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostMidiNoteActivity activity;
        activity.processIncoming (bufferOf ({ noteOn (1, 60) }));
        activity.processIncoming (bufferOf ({ c.message }));

        const auto snapshot = activity.getSnapshot();
        EXPECT_EQ (snapshot.held[60], c.stillHeld);
        EXPECT_EQ (snapshot.noteOnCount[60], c.noteOnCount);
        EXPECT_EQ (snapshot.lastNote, 60);
        EXPECT_EQ (snapshot.lastSequence, c.lastSequence);
    }
}

TEST (HostMidiNoteActivity, HeldCountSaturatesButNoteOnsKeepCounting)
{
    // Repeats one three-byte message count times, one per sample position.
    const auto blockOf = [] (const Bytes& message, int count) {
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
            midi.addEvent (message.data(), 3, i);
        return midi;
    };

    // 65536 note-ons: one more than a held count can take.
    HostMidiNoteActivity activity;
    // 256 blocks of 256 note-ons make 65536, so every note-on is still counted once the held count
    // is full.
    const auto ons = blockOf (noteOn (3, 42), 256);
    for (int block = 0; block < 256; ++block)
        activity.processIncoming (ons);
    EXPECT_EQ (activity.getSnapshot().noteOnCount[42], 65536);
    EXPECT_EQ (activity.getSnapshot().lastSequence, 65536);

    // 65535 note-offs release the saturated count completely.
    const auto offs = blockOf (noteOff (3, 42), 256);
    // 255 blocks of 256 plus 254 more make 65534 note-offs, which leaves the note held; the single
    // note-off after that is the 65535th and releases it.
    for (int block = 0; block < 255; ++block)
        activity.processIncoming (offs);
    activity.processIncoming (blockOf (noteOff (3, 42), 254));
    EXPECT_TRUE (activity.getSnapshot().held[42]);
    activity.processIncoming (bufferOf ({ noteOff (3, 42) }));
    EXPECT_FALSE (activity.getSnapshot().held[42]);
}

TEST (HostMidiNoteActivity, ProcessingIncomingMidiAllocatesNothing)
{
    juce::MidiBuffer midi = bufferOf ({ noteOn (1, 36), noteOn (10, 38, 0), noteOff (1, 36), controller (4, 123), { 0xF0, 1, 0xF7 } });
    HostMidiNoteActivity activity;
    // The first call runs before the counter exists, so only the repeated calls, the snapshot and
    // reset are measured.
    activity.processIncoming (midi);

    DravoTest::ScopedAllocationCounter counter;
    for (int block = 0; block < 100; ++block)
        activity.processIncoming (midi);
    const auto snapshot = activity.getSnapshot();
    activity.reset();
    EXPECT_EQ (counter.allocations(), 0u);
    // 1 plus 100 blocks, each with one note-on of 36; the velocity-0 note-on of 38 counts as a
    // note-off.
    EXPECT_EQ (snapshot.noteOnCount[36], 101);
}
