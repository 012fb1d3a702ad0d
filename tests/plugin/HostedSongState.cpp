#include "HostedSongState.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::MemoryBlock hostStateWithSong (const juce::String& sectionsJson, const juce::String& livePatternJson)
{
    juce::XmlElement state ("DravoState");
    state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", sectionsJson);
    if (livePatternJson.isNotEmpty())
        state.createNewChildElement ("LivePattern")->setAttribute ("jsonPayload", livePatternJson);
    juce::MemoryBlock componentState;
    juce::AudioProcessor::copyXmlToBinary (state, componentState);

    juce::XmlElement envelope ("VST3PluginState");
    envelope.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (envelope, block);
    return block;
}
