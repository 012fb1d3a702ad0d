// The incoming MIDI passed on within a block's events, fed hostile and flooding forms: every
// block stays within its events, never touches the heap, and every note-on it passes finds room
// for its note-off in a later block, whatever else arrives there.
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
        // What is left for the plug-in covers the note-offs the passed notes still need.
        EXPECT_EQ (room, maxEvents - midi.getNumEvents() - passThrough.getNumSounding());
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
