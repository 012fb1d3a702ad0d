#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace Dravo
{
// The host's incoming MIDI, passed through to the plug-in's output within the events one block
// may hand the host. Audio thread only.
//
// Every note-on written must be able to get its note-off in a later block, so the room for
// note-offs is kept before anything else: for the notes the renderer and the audition sound, and
// for the incoming notes passed on and not yet ended. An incoming note-off of such a note always
// passes. A passed note-on costs two events, itself and its note-off; one that does not find both
// is dropped, and so are the latest other incoming events that find no room.
class PassThroughMidi
{
public:
    // Not on the audio thread, never while a block runs: room for maxEvents short messages and
    // longMessageBytes of long ones.
    void prepare (int maxEvents, size_t longMessageBytes);

    // Keeps of midi's incoming events what fits in maxEvents, less ownReserve (the note-offs and
    // notes the plug-in itself may write in this block), and returns the room then left for the
    // plug-in's own events, less the note-offs the passed notes still need.
    int limit (juce::MidiBuffer& midi, int maxEvents, int ownReserve) noexcept;

    // The incoming notes passed on and not ended yet.
    int getNumSounding() const noexcept { return sounding; }

private:
    enum class Kind
    {
        noteOn,
        noteOff,
        allNotesOff,
        other
    };

    // Whether the event passes; counts it.
    bool admit (const juce::MidiMessageMetadata& event, int room) noexcept;
    bool fitsKept (const juce::MidiMessageMetadata& event) const noexcept;
    // What juce::MidiBuffer stores for a message: its sample position, its size and its bytes.
    static int64_t storedBytes (int messageBytes) noexcept { return (int64_t) (sizeof (int32_t) + sizeof (uint16_t)) + messageBytes; }

    std::array<uint16_t, 16 * 128> counts {}; // passed note-ons not ended, by channel and note
    int sounding = 0; // their sum
    int written = 0; // events kept in the block so far
    int maxKept = 0;
    int64_t keptCapacity = 0; // bytes
    juce::MidiBuffer kept; // the events kept when some are dropped
};
} // namespace Dravo
