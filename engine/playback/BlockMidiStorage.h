#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace Dravo
{
// Storage for all the MIDI one block can write. JUCE's MidiBuffer grows on the heap when a block
// writes more than it holds (the VST3 wrapper starts its buffer at 2 KB), so a dense block would
// allocate on the audio thread. The storage is made on prepare and handed to the host's buffer
// (a swap of the heap blocks, nothing copied but the block's incoming events) the first time
// that buffer is seen; the host clears and reuses it from then on, and a buffer never shrinks.
class BlockMidiStorage
{
public:
    // Not on the audio thread, never while a block runs.
    void prepare (size_t bytes);

    // Audio thread, before anything is written to the block's buffer.
    void provideFor (juce::MidiBuffer& midi) noexcept;

private:
    juce::MidiBuffer spare;
    bool spareIsPrepared = false;
    const juce::uint8* handedOver = nullptr; // the storage the host's buffer holds since the swap
};
} // namespace Dravo
