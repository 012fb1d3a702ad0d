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
}

int PassThroughMidi::limit (juce::MidiBuffer& midi, int maxEvents, int ownReserve) noexcept
{
    written = 0;
    const int incoming = midi.getNumEvents();
    const int room = maxEvents - ownReserve;
    if (incoming == 0)
        return maxEvents - sounding;

    // No event costs more than two: when all of them fit at that price, all pass and the buffer
    // stays as it is.
    if ((int64_t) sounding + 2 * (int64_t) incoming <= (int64_t) room)
    {
        for (const auto event : midi)
            admit (event, room);
        return maxEvents - written - sounding;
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
    return maxEvents - written - sounding;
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
    auto& count = counts[isNote ? (size_t) (channel * 128 + data[1]) : 0];

    if (kind == Kind::noteOff && count > 0)
    {
        // Its room was kept when its note-on passed.
        --count;
        --sounding;
        ++written;
        return true;
    }

    if (kind == Kind::noteOn)
    {
        if (written + sounding + 2 > room || count == std::numeric_limits<uint16_t>::max())
            return false;
        ++count;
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
        const auto first = counts.begin() + channel * 128;
        for (auto it = first; it != first + 128; ++it)
            sounding -= *it;
        std::fill (first, first + 128, (uint16_t) 0);
    }
    return true;
}
} // namespace Dravo
