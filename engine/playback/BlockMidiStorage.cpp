#include "engine/playback/BlockMidiStorage.h"

namespace Dravo
{
void BlockMidiStorage::prepare (size_t bytes)
{
    spare.ensureSize (bytes);
    spare.clear();
    spareIsPrepared = true;
}

void BlockMidiStorage::provideFor (juce::MidiBuffer& midi) noexcept
{
    if (midi.data.begin() == handedOver || ! spareIsPrepared)
        return; // it holds the prepared storage already (or a host changed buffers twice: JUCE grows it)

    spare.swapWith (midi);
    midi.addEvents (spare, 0, -1, 0); // the host's incoming events, in the prepared storage
    spare.clear();
    spareIsPrepared = false;
    handedOver = midi.data.begin();
}
} // namespace Dravo
