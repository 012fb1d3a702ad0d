#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace Dravo
{
// Follows the notes arriving at the plug-in's MIDI input so that the kit editor can light the
// keys held on a controller and show the last note struck. The audio thread updates it; the
// message thread reads a snapshot without a lock, so a snapshot may mix two moments of one block.
class HostMidiNoteActivity
{
public:
    static constexpr int numNotes = 128;
    static constexpr int numChannels = 16;

    struct Snapshot
    {
        std::array<bool, numNotes> held {}; // held on any channel
        std::array<int32_t, numNotes> noteOnCount {};
        int32_t lastNote = -1; // -1 until the first note-on
        int32_t lastSequence = 0;
    };

    // Audio thread only, at the start of each block, with the block's incoming MIDI.
    void processIncoming (const juce::MidiBuffer& incoming);

    // Host's calling thread (prepareToPlay, releaseResources), while the audio thread is not
    // rendering. Forgets the held notes; the note-on counts and the last note stay.
    void reset();

    // Any thread; meant for the message thread.
    Snapshot getSnapshot() const;

private:
    void processChannelMessage (int kind, int channel, int first, int second);
    void noteOn (int channel, int note);
    void noteOff (int channel, int note);
    void allNotesOff (int channel);

    // Owned by the audio thread; saturate at 65535.
    std::array<std::array<uint16_t, numNotes>, numChannels> heldCounts {};

    std::array<std::atomic<int32_t>, numNotes> heldTotals {};
    std::array<std::atomic<int32_t>, numNotes> noteOnCounts {};
    int32_t sequence = 0; // owned by the audio thread; never 0 after the first note-on
    std::atomic<uint64_t> lastNoteOn { 0 }; // note | (sequence << 8)
};
} // namespace Dravo
