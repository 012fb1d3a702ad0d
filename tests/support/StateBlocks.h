#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace DravoTest
{
// Text in the form of the plug-in's state block (JUCE's binary XML): magic, little-endian length,
// the bytes, a zero byte. Any bytes, so hostile text can be framed too.
inline juce::MemoryBlock stateBlockOfText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// An element as the plug-in writes its state block.
inline juce::MemoryBlock stateBlockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// JUCE's VST3 host keeps the plug-in's state as base64 text inside an envelope of its own.
inline juce::MemoryBlock hostStateAround (const juce::MemoryBlock& componentState)
{
    juce::XmlElement envelope ("VST3PluginState");
    envelope.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    return stateBlockOf (envelope);
}

// The plug-in's own state element inside such an envelope, as it wrote it; null when there is none.
inline std::unique_ptr<juce::XmlElement> stateInsideHostState (const juce::MemoryBlock& hostState)
{
    const auto envelope = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = envelope != nullptr ? envelope->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}
} // namespace DravoTest
