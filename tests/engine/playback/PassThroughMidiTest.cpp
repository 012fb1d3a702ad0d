// The incoming MIDI passed on within a block's events, fed hostile and flooding forms: every
// block stays within its events, never touches the heap, and every note-on it passes finds room
// for its note-off in a later block, whatever else arrives there, unless the plug-in's own notes
// or later incoming notes need that room.
#include "engine/playback/PassThroughMidi.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace Dravo;

namespace
{
constexpr int maxEvents = 2048;

using Fill = std::function<void (juce::MidiBuffer&)>;

struct FloodCase
{
    const char* name;
    int ownReserve; // what the plug-in keeps for its own events in every block
    Fill first, second; // two blocks: the second brings the note-offs of the first's note-ons
    bool passesNotes = true;
};

// On the block's first 200 samples; the note-offs on 300 to 499, after them.
void noteOns (juce::MidiBuffer& midi, int count, int channel = 16)
{
    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (channel, i % 128, (juce::uint8) 90), i * 200 / count);
}

void noteOffs (juce::MidiBuffer& midi, int count, int channel = 16)
{
    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::noteOff (channel, i % 128), 300 + i * 200 / count);
}

void sysExes (juce::MidiBuffer& midi, int count, int bytes)
{
    std::vector<juce::uint8> body ((size_t) bytes, 0x11);
    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::createSysExMessage (body.data(), bytes), i % 512);
}

void clocks (juce::MidiBuffer& midi, int count)
{
    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::midiClock(), i % 512);
}

// Counts the notes a receiver holds from what passed, as it counts them.
struct Receiver
{
    std::map<std::pair<int, int>, int> held;
    void take (const juce::MidiBuffer& midi)
    {
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            if (message.isAllNotesOff())
                for (auto& entry : held)
                    entry.second = entry.first.first == message.getChannel() ? 0 : entry.second;
            if (! message.isNoteOnOrOff())
                continue;
            auto& count = held[{ message.getChannel(), message.getNoteNumber() }];
            count = std::max (0, count + (message.isNoteOn() ? 1 : -1));
        }
    }
    int stillOn() const
    {
        int n = 0;
        for (const auto& entry : held)
            n += entry.second;
        return n;
    }
};

class PassThroughMidiTest : public testing::TestWithParam<FloodCase>
{};

void PrintTo (const FloodCase& c, std::ostream* out) { *out << c.name; }
} // namespace

TEST_P (PassThroughMidiTest, StaysWithinTheBlockAndEndsEveryNoteItPasses)
{
    const auto& c = GetParam();
    PassThroughMidi passThrough;
    passThrough.prepare (maxEvents, 64 * 1024);
    Receiver receiver;
    int passedNoteOns = 0;

    for (const auto& fill : { c.first, c.second })
    {
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 20);
        fill (midi);
        const int before = passThrough.getNumSounding();
        int room = 0;
        size_t heapCalls = 0;
        {
            DravoTest::ScopedAllocationCounter counter;
            room = passThrough.limit (midi, maxEvents, c.ownReserve);
            heapCalls = counter.allocations();
        }
        EXPECT_EQ (heapCalls, 0u);
        // Passed note-offs of passed notes need no room of their own: they were counted before.
        EXPECT_LE (midi.getNumEvents() + passThrough.getNumSounding(), std::max (maxEvents - c.ownReserve, before));
        // The plug-in may take the room of the notes passed in earlier blocks too.
        EXPECT_EQ (room, maxEvents - midi.getNumEvents());
        for (const auto event : midi)
            passedNoteOns += event.getMessage().isNoteOn() ? 1 : 0;
        receiver.take (midi);
    }

    EXPECT_EQ (receiver.stillOn(), 0);
    EXPECT_EQ (passThrough.getNumSounding(), 0);
    EXPECT_EQ (passedNoteOns > 0, c.passesNotes);
}

INSTANTIATE_TEST_SUITE_P (
    Floods, PassThroughMidiTest,
    testing::Values (FloodCase { "NoteOnsThenTheirNoteOffs", 167, [] (auto& m) { noteOns (m, 2048); },
                                 [] (auto& m) { noteOffs (m, 2048); } },
                     FloodCase { "PairsInOneBlock", 6, [] (auto& m) { noteOns (m, 1024), noteOffs (m, 1024); }, [] (auto&) {} },
                     FloodCase { "NoteOffsBehindASysExFlood", 0, [] (auto& m) { noteOns (m, 300); },
                                 [] (auto& m) {
                                     sysExes (m, 3000, 200);
                                     noteOffs (m, 300);
                                 } },
                     FloodCase { "NoteOffsBehindClockBytes", 0, [] (auto& m) { noteOns (m, 500); },
                                 [] (auto& m) {
                                     clocks (m, 5000);
                                     noteOffs (m, 500);
                                 } },
                     FloodCase { "AllNotesOffEndsTheChannel", 100, [] (auto& m) { noteOns (m, 900); },
                                 [] (auto& m) { m.addEvent (juce::MidiMessage::allNotesOff (16), 0); } },
                     FloodCase { "NoRoomAtAll", 4000, [] (auto& m) { noteOns (m, 10); }, [] (auto& m) { noteOffs (m, 10); }, false }),
    [] (const testing::TestParamInfo<FloodCase>& param) { return std::string (param.param.name); });

namespace
{
struct NeverEndedCase
{
    const char* name;
    int channel;
    bool allKeys; // the notes walk through the 128 keys; else all strike key 36
};

void PrintTo (const NeverEndedCase& c, std::ostream* out) { *out << c.name; }

class PassThroughNeverEndedTest : public testing::TestWithParam<NeverEndedCase>
{};
} // namespace

// A pad that sends note-ons alone: each passes, the plug-in keeps all the block's room it does not
// use, and the notes kept waiting for note-offs never outgrow what the plug-in leaves them; a
// prepare forgets them all.
TEST_P (PassThroughNeverEndedTest, NoteOnsWithoutNoteOffsKeepPassingAndLeaveThePluginItsRoom)
{
    const auto& c = GetParam();
    constexpr int ownReserve = 167;
    PassThroughMidi passThrough;
    passThrough.prepare (maxEvents, 64 * 1024);
    int passed = 0;
    for (int block = 0; block < 2000; ++block)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (c.channel, c.allKeys ? block % 128 : 36, (juce::uint8) 100), 0);
        EXPECT_EQ (passThrough.limit (midi, maxEvents, ownReserve), maxEvents - midi.getNumEvents());
        passed += midi.getNumEvents();
        ASSERT_LE (passThrough.getNumSounding(), maxEvents - ownReserve);
    }
    EXPECT_EQ (passed, 2000);
    EXPECT_GT (passThrough.getNumSounding(), 0);

    // The plug-in's own notes took all but ten of the room: no more than ten notes are remembered.
    juce::MidiBuffer none;
    EXPECT_EQ (passThrough.limit (none, maxEvents, maxEvents - 10), maxEvents);
    EXPECT_LE (passThrough.getNumSounding(), 10);

    passThrough.prepare (maxEvents, 64 * 1024);
    EXPECT_EQ (passThrough.getNumSounding(), 0);
}

INSTANTIATE_TEST_SUITE_P (Pads, PassThroughNeverEndedTest,
                          testing::Values (NeverEndedCase { "Channel16Key36", 16, false }, NeverEndedCase { "Channel1AllKeys", 1, true }),
                          [] (const testing::TestParamInfo<NeverEndedCase>& param) { return std::string (param.param.name); });

// When the room of notes passed on is needed, the note struck longest ago goes first: in a block
// with room for one note-off less than they keep, the later note's note-off still passes and the
// forgotten one's finds no room. A note struck again counts from then.
TEST (PassThroughMidi, TheNoteStruckLongestAgoIsForgottenFirst)
{
    for (const bool struckAgain : { false, true })
    {
        SCOPED_TRACE (struckAgain ? "the older note struck again" : "two notes");
        PassThroughMidi passThrough;
        passThrough.prepare (maxEvents, 64 * 1024);
        const auto strike = [&] (int note) {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            passThrough.limit (midi, maxEvents, 0);
        };
        strike (40);
        strike (41);
        if (struckAgain)
            strike (40);
        const int later = struckAgain ? 40 : 41, older = struckAgain ? 41 : 40;

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, older), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, later), 1);
        passThrough.limit (midi, maxEvents, maxEvents - (struckAgain ? 2 : 1));
        ASSERT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ ((*midi.begin()).getMessage().getNoteNumber(), later);
        EXPECT_EQ (passThrough.getNumSounding(), struckAgain ? 1 : 0);
    }
}

// A note-on that finds no room makes older notes forget theirs, never one passed in its own block.
TEST (PassThroughMidi, ANewNoteOnTakesTheRoomOfOlderNotesButNotOfItsBlocksOwn)
{
    PassThroughMidi passThrough;
    passThrough.prepare (maxEvents, 64 * 1024);
    constexpr int ownReserve = maxEvents - 8; // four note-ons and their note-offs
    juce::MidiBuffer first;
    for (int note = 0; note < 4; ++note)
        first.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), note);
    passThrough.limit (first, maxEvents, ownReserve);
    ASSERT_EQ (first.getNumEvents(), 4);

    juce::MidiBuffer second;
    for (int note = 10; note < 16; ++note)
        second.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), note);
    passThrough.limit (second, maxEvents, ownReserve);
    // The block writes its note-ons and keeps their note-offs: four fit, the older four make way.
    ASSERT_EQ (second.getNumEvents(), 4);
    EXPECT_EQ ((*second.begin()).getMessage().getNoteNumber(), 10);
    EXPECT_EQ (passThrough.getNumSounding(), 4);

    juce::MidiBuffer offs;
    for (int note = 10; note < 14; ++note)
        offs.addEvent (juce::MidiMessage::noteOff (2, note), note);
    passThrough.limit (offs, maxEvents, maxEvents - 4);
    EXPECT_EQ (offs.getNumEvents(), 4) << "the note-offs of the notes remembered pass in the room they kept";
    EXPECT_EQ (passThrough.getNumSounding(), 0);
}
