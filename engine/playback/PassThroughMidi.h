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
// for the incoming notes passed on and not ended yet. An incoming note-off of such a note passes
// first. A passed note-on costs two events, itself and its note-off; one that does not find both
// is dropped, and so are the latest other incoming events that find no room.
//
// An incoming note whose note-off never comes (a pad that sends note-ons alone, a lost note-off)
// must not keep its room for ever: the plug-in's own notes may take it, and so may a later
// incoming note-on. The notes struck longest ago are then forgotten first; a stop or a prepare
// forgets them all. A forgotten note's note-off still passes wherever room is left, as any other
// event does.
class PassThroughMidi
{
public:
    PassThroughMidi() noexcept { forgetSoundingNotes(); }

    // Not on the audio thread, never while a block runs: room for maxEvents short messages and
    // longMessageBytes of long ones. Forgets the notes passed on.
    void prepare (int maxEvents, size_t longMessageBytes);

    // Keeps of midi's incoming events what fits in maxEvents, less ownReserve (the note-offs and
    // notes the plug-in itself may write in this block), and returns the room then left for the
    // plug-in's own events. Notes passed on in earlier blocks are forgotten where their note-offs
    // no longer fit beside ownReserve; the plug-in's events may take their room in this block, as
    // the next call forgets as many as it has to.
    int limit (juce::MidiBuffer& midi, int maxEvents, int ownReserve) noexcept;

    // Forgets every note passed on (the transport stopped).
    void forgetSoundingNotes() noexcept;

    // The incoming notes passed on, neither ended nor forgotten yet.
    int getNumSounding() const noexcept { return sounding; }

private:
    enum class Kind
    {
        noteOn,
        noteOff,
        allNotesOff,
        other
    };

    // A channel and note: channel * 128 + note.
    static constexpr int numKeys = 16 * 128;
    static constexpr uint16_t listEnd = numKeys;

    // Whether the event passes; counts it.
    bool admit (const juce::MidiMessageMetadata& event, int room) noexcept;
    bool fitsKept (const juce::MidiMessageMetadata& event) const noexcept;
    // Forgets the key struck longest ago; false when there is none, or when that one was struck in
    // this block and mayForgetThisBlock is false.
    bool forgetOldest (bool mayForgetThisBlock) noexcept;
    void unlink (uint16_t key) noexcept;
    void linkNewest (uint16_t key) noexcept;
    // What juce::MidiBuffer stores for a message: its sample position, its size and its bytes.
    static int64_t storedBytes (int messageBytes) noexcept { return (int64_t) (sizeof (int32_t) + sizeof (uint16_t)) + messageBytes; }

    std::array<uint16_t, numKeys> counts {}; // passed note-ons not ended, by key
    // The keys with a count, from the one struck longest ago (after listEnd) to the latest (before
    // it): a ring through listEnd.
    std::array<uint16_t, numKeys + 1> newer {}, older {};
    std::array<uint32_t, numKeys> struckInBlock {}; // the block of each key's latest note-on
    uint32_t block = 0;
    int sounding = 0; // the counts' sum
    int written = 0; // events kept in the block so far
    int maxKept = 0;
    int64_t keptCapacity = 0; // bytes
    juce::MidiBuffer kept; // the events kept when some are dropped
};
} // namespace Dravo
