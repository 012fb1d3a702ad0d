#include "engine/playback/PassThroughMidi.h"

#include <algorithm>
#include <limits>

namespace Dravo
{
void PassThroughMidi::prepare (int maxEvents, size_t longMessageBytes)
{
    maxKept = maxEvents;
    keptCapacity = storedBytes (3) * maxEvents + (int64_t) longMessageBytes;
    kept.ensureSize ((size_t) keptCapacity);
    kept.clear();
    forgetSoundingNotes();
}

void PassThroughMidi::forgetSoundingNotes() noexcept
{
    counts.fill (0);
    newer[listEnd] = older[listEnd] = listEnd;
    sounding = 0;
}

int PassThroughMidi::limit (juce::MidiBuffer& midi, int maxEvents, int ownReserve) noexcept
{
    ++block;
    written = 0;
    const int room = maxEvents - ownReserve;
    // The plug-in's own note-offs come first: the notes passed on keep what room is left.
    while (sounding > std::max (room, 0) && forgetOldest (true))
    {}

    const int incoming = midi.getNumEvents();
    if (incoming == 0)
        return maxEvents;

    // No event costs more than two: when all of them fit at that price, all pass and the buffer
    // stays as it is.
    if ((int64_t) sounding + 2 * (int64_t) incoming <= (int64_t) room)
    {
        for (const auto event : midi)
            admit (event, room);
        return maxEvents - written;
    }

    kept.clear();
    for (const auto event : midi)
        if (fitsKept (event) && admit (event, room))
            kept.addEvent (event.data, event.numBytes, event.samplePosition);

    if (written < incoming)
    {
        // The buffer's storage held all the incoming events, so it holds those kept.
        midi.clear();
        midi.addEvents (kept, 0, -1, 0);
    }
    kept.clear();
    return maxEvents - written;
}

// A long message (a SysEx) is kept only while room stays for a short message of every event the
// block may hold: the storage never grows on the audio thread, and no note-off is refused for want
// of it.
bool PassThroughMidi::fitsKept (const juce::MidiMessageMetadata& event) const noexcept
{
    if (event.numBytes <= 3)
        return true;
    const auto needed = (int64_t) kept.data.size() + storedBytes (event.numBytes) + storedBytes (3) * (int64_t) maxKept;
    return needed <= keptCapacity;
}

bool PassThroughMidi::admit (const juce::MidiMessageMetadata& event, int room) noexcept
{
    const auto* data = event.data;
    Kind kind = Kind::other;
    if (event.numBytes >= 3 && data[1] < 128)
    {
        const int type = data[0] & 0xf0;
        if (type == 0x90 && data[2] > 0)
            kind = Kind::noteOn;
        else if (type == 0x80 || type == 0x90)
            kind = Kind::noteOff;
        else if (type == 0xb0 && (data[1] == 120 || data[1] == 123))
            kind = Kind::allNotesOff;
    }

    const int channel = data[0] & 0x0f;
    const bool isNote = kind == Kind::noteOn || kind == Kind::noteOff;
    const auto key = (uint16_t) (isNote ? channel * 128 + data[1] : 0);
    auto& count = counts[key];

    if (kind == Kind::noteOff && count > 0)
    {
        // Its room was kept when its note-on passed.
        if (--count == 0)
            unlink (key);
        --sounding;
        ++written;
        return true;
    }

    if (kind == Kind::noteOn)
    {
        // The notes of earlier blocks struck longest ago make way; those passed in this block keep
        // the room they were passed with.
        while (written + sounding + 2 > room && forgetOldest (false))
        {}
        if (written + sounding + 2 > room || count == std::numeric_limits<uint16_t>::max())
            return false;
        if (count++ > 0)
            unlink (key);
        linkNewest (key);
        struckInBlock[key] = block;
        ++sounding;
        ++written;
        return true;
    }

    if (written + sounding + 1 > room)
        return false;
    ++written;

    if (kind == Kind::allNotesOff)
    {
        // The receiver ends the channel's notes: later note-offs of them need no room.
        for (auto note = (uint16_t) (channel * 128); note < channel * 128 + 128; ++note)
            if (counts[note] > 0)
            {
                sounding -= counts[note];
                counts[note] = 0;
                unlink (note);
            }
    }
    return true;
}

bool PassThroughMidi::forgetOldest (bool mayForgetThisBlock) noexcept
{
    const auto oldest = newer[listEnd];
    if (oldest == listEnd || (! mayForgetThisBlock && struckInBlock[oldest] == block))
        return false;
    sounding -= counts[oldest];
    counts[oldest] = 0;
    unlink (oldest);
    return true;
}

void PassThroughMidi::unlink (uint16_t key) noexcept
{
    newer[older[key]] = newer[key];
    older[newer[key]] = older[key];
}

void PassThroughMidi::linkNewest (uint16_t key) noexcept
{
    const auto latest = older[listEnd];
    newer[latest] = key;
    older[key] = latest;
    newer[key] = listEnd;
    older[listEnd] = key;
}
} // namespace Dravo
