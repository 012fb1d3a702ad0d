/*
 * Tracks incoming MIDI notes for display. processIncoming keeps only channel voice messages of at
 * least three bytes and passes note-on, note-off and the all-notes-off controllers to the
 * handlers. Per-channel held counts belong to the audio thread; the per-note atomic totals and
 * note-on counts mirror them for getSnapshot. The last note and its sequence number are packed
 * into one 64-bit atomic, so a reader always sees a matching pair.
 */
#include "engine/kits/HostMidiNoteActivity.h"

#include <limits>

namespace Dravo
{
namespace
{
constexpr uint16_t maxHeldCount = std::numeric_limits<uint16_t>::max();

// Controller 120 (all sound off) and 123 (all notes off) both clear the channel's held notes.
bool isAllNotesOffController (int controller) { return controller == 120 || controller == 123; }
} // namespace

void HostMidiNoteActivity::processIncoming (const juce::MidiBuffer& incoming)
{
    for (const auto metadata : incoming)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto status = metadata.data[0];
        // 0x80 to 0xEF are channel messages: the high nibble is the kind and the low nibble, 0 to
        // 15, indexes heldCounts.
        if (status >= 0x80 && status <= 0xEF)
            processChannelMessage (status & 0xF0, status & 0x0F, metadata.data[1], metadata.data[2]);
    }
}

void HostMidiNoteActivity::processChannelMessage (int kind, int channel, int first, int second)
{
    if (kind == 0xB0)
    {
        if (isAllNotesOffController (first))
            allNotesOff (channel);
        return;
    }

    if ((kind != 0x80 && kind != 0x90) || first >= numNotes)
        return;

    // A note-on with velocity 0 counts as a note-off.
    if (kind == 0x90 && second > 0)
        noteOn (channel, first);
    else
        noteOff (channel, first);
}

void HostMidiNoteActivity::noteOn (int channel, int note)
{
    auto& count = heldCounts[(size_t) channel][(size_t) note];
    // At the 65535 cap neither the count nor the total grows, so each total stays the sum of its
    // channel counts.
    if (count < maxHeldCount)
    {
        ++count;
        heldTotals[(size_t) note].fetch_add (1, std::memory_order_relaxed);
    }
    noteOnCounts[(size_t) note].fetch_add (1, std::memory_order_relaxed);

    // The counter wraps through unsigned arithmetic and skips 0, which marks "no note-on yet".
    sequence = static_cast<int32_t> (static_cast<uint32_t> (sequence) + 1u);
    if (sequence == 0)
        sequence = 1;

    // Note in bits 0 to 7, sequence above: note 60 with sequence 5 stores 60 + 5 × 256 = 1340.
    const auto word = static_cast<uint64_t> (note) | (static_cast<uint64_t> (static_cast<uint32_t> (sequence)) << 8);
    lastNoteOn.store (word, std::memory_order_relaxed);
}

void HostMidiNoteActivity::noteOff (int channel, int note)
{
    auto& count = heldCounts[(size_t) channel][(size_t) note];
    // A note-off without a counted note-on is ignored, so totals never go below zero.
    if (count == 0)
        return;

    --count;
    heldTotals[(size_t) note].fetch_sub (1, std::memory_order_relaxed);
}

void HostMidiNoteActivity::allNotesOff (int channel)
{
    auto& counts = heldCounts[(size_t) channel];
    for (size_t note = 0; note < counts.size(); ++note)
    {
        if (counts[note] == 0)
            continue;

        heldTotals[note].fetch_sub (counts[note], std::memory_order_relaxed);
        counts[note] = 0;
    }
}

void HostMidiNoteActivity::reset()
{
    // The note-on counts, sequence and last note are left as they are.
    for (auto& counts : heldCounts)
        counts.fill (0);
    for (auto& total : heldTotals)
        total.store (0, std::memory_order_relaxed);
}

HostMidiNoteActivity::Snapshot HostMidiNoteActivity::getSnapshot() const
{
    Snapshot snapshot;
    for (size_t note = 0; note < (size_t) numNotes; ++note)
    {
        snapshot.held[note] = heldTotals[note].load (std::memory_order_relaxed) > 0;
        snapshot.noteOnCount[note] = noteOnCounts[note].load (std::memory_order_relaxed);
    }

    const auto word = lastNoteOn.load (std::memory_order_relaxed);
    snapshot.lastSequence = static_cast<int32_t> (static_cast<uint32_t> (word >> 8));
    snapshot.lastNote = snapshot.lastSequence == 0 ? -1 : static_cast<int32_t> (word & 0x7F);
    return snapshot;
}
} // namespace Dravo
