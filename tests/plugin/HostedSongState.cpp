/*
 * Builds a DravoState XML with the sections and, only when non-empty, the live pattern, then wraps
 * its state block in the host envelope.
 */
#include "HostedSongState.h"

#include "tests/support/StateBlocks.h"

juce::MemoryBlock hostStateWithSong (const juce::String& sectionsJson, const juce::String& livePatternJson)
{
    juce::XmlElement state ("DravoState");
    state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", sectionsJson);
    if (livePatternJson.isNotEmpty())
        state.createNewChildElement ("LivePattern")->setAttribute ("jsonPayload", livePatternJson);
    return DravoTest::hostStateAround (DravoTest::stateBlockOf (state));
}
