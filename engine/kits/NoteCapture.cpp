/*
 * Runs MIDI learn as a handshake on one shared word. arm stamps a fresh token with the armed
 * state, captureLearnNote turns an armed word into a captured note, and take or cancel returns it
 * to idle. Each change is a compare-and-swap against the value just read, so a step that lost a
 * race does nothing. Callers keep arm's token for take and cancel.
 */
#include "engine/kits/NoteCapture.h"

namespace Dravo::NoteCapture
{
namespace
{
static_assert (std::atomic<uint64_t>::is_always_lock_free, "the audio thread must never wait on the capture word");

constexpr uint64_t stateMask = 0xFF;

uint64_t stateOf (uint64_t word) { return word & stateMask; }
uint64_t tokenOf (uint64_t word) { return word >> 8; }
uint64_t wordOf (uint64_t token, uint64_t state) { return (token << 8) | state; }

uint64_t nextToken (uint64_t token)
{
    // Tokens stay within 56 bits so wordOf's shift loses none. They wrap past zero to 1, keeping 0
    // for "no capture": tokenMask + 1 masks to 0 and becomes 1.
    const auto next = (token + 1) & tokenMask;
    return next == 0 ? 1 : next;
}

std::optional<int> firstLearnableNote (const juce::MidiBuffer& incoming)
{
    for (const auto metadata : incoming)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto* data = metadata.data;
        // A note-on on any channel; velocity 0 is skipped because MIDI treats it as a note-off.
        if ((data[0] & 0xF0) == 0x90 && data[1] < 128 && data[2] > 0 && data[2] < 128)
            return data[1];
    }
    return std::nullopt;
}
} // namespace

uint64_t arm (std::atomic<uint64_t>& word)
{
    auto current = word.load();
    for (;;)
    {
        const auto token = nextToken (tokenOf (current));
        if (word.compare_exchange_weak (current, wordOf (token, armed)))
            return token;
    }
}

bool captureLearnNote (std::atomic<uint64_t>& word, const juce::MidiBuffer& incoming)
{
    auto current = word.load();
    if (stateOf (current) != armed)
        return false;

    const auto note = firstLearnableNote (incoming);
    if (! note.has_value())
        return false;

    const auto captured = wordOf (tokenOf (current), firstCaptured + static_cast<uint64_t> (*note));
    // A strong exchange, because a spurious failure would drop this block's note.
    return word.compare_exchange_strong (current, captured);
}

std::optional<int> take (std::atomic<uint64_t>& word, uint64_t token)
{
    if (token == 0)
        return std::nullopt;

    auto current = word.load();
    if (tokenOf (current) != token || stateOf (current) < firstCaptured)
        return std::nullopt;

    // State 62 gives note 60.
    const auto note = static_cast<int> (stateOf (current) - firstCaptured);
    if (! word.compare_exchange_strong (current, wordOf (token, idle)))
        return std::nullopt;

    return note;
}

void cancel (std::atomic<uint64_t>& word, uint64_t token)
{
    if (token == 0)
        return;

    auto current = word.load();
    // Stops once a newer arm has replaced the token.
    while (tokenOf (current) == token)
        if (word.compare_exchange_weak (current, wordOf (token, idle)))
            return;
}
} // namespace Dravo::NoteCapture
