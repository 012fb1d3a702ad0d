/*
 * Converts between the host's state block and its component and controller parts, and strips the
 * JUCE wrapper's trailer from a component state. wrap builds the XML element and stores it through
 * copyXmlToBinary. unwrap reads the block back through a size-limited reader, then checks the root
 * tag and the component child in turn. pluginStateOf works on the component bytes that unwrap
 * yields.
 */
#include "HostedStateForm.h"

#include "engine/processor/HostStateBlock.h"
#include "kit/platform/SafeXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace HostedStateForm
{
namespace
{
const char* const rootTag = "VST3PluginState";
const char* const componentTag = "IComponent";
const char* const controllerTag = "IEditController";
const char* const trailerMarker = "JUCEPrivateData";
} // namespace

juce::MemoryBlock wrap (const Parts& parts)
{
    juce::XmlElement state (rootTag);
    state.createNewChildElement (componentTag)->addTextElement (parts.component.toBase64Encoding());
    // When there is no controller state, no IEditController child is written, and unwrap then
    // reports hasController as false.
    if (parts.hasController)
        state.createNewChildElement (controllerTag)->addTextElement (parts.controller.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

juce::Result unwrap (const void* data, size_t size, size_t maxBytes, Parts& parts)
{
    // The outer block goes through the same safe reader as the plug-in's own state: JUCE's XML
    // reader would hang or overflow the stack on some hostile texts.
    const auto xml = zavrok::platform::xmlFromBinaryBlock (data, size, maxBytes);
    if (xml == nullptr)
        return juce::Result::fail (Dravo::describeUnreadableBlock (data, size, maxBytes));

    if (! xml->hasTagName (rootTag))
        return juce::Result::fail ("its root element is <" + xml->getTagName().substring (0, 64) + ">, not <" + rootTag + ">");

    const auto* component = xml->getChildByName (componentTag);
    if (component == nullptr)
        return juce::Result::fail (juce::String ("it holds no <") + componentTag + ">, so nothing would reach the plug-in");

    if (! parts.component.fromBase64Encoding (component->getAllSubText()))
        return juce::Result::fail (juce::String ("the text of its <") + componentTag + "> is no base64 state");

    const auto* controller = xml->getChildByName (controllerTag);
    // A missing or undecodable controller is not an error. Only the component is required, and
    // hasController records whether the controller bytes can be used.
    parts.hasController = controller != nullptr && parts.controller.fromBase64Encoding (controller->getAllSubText());
    return juce::Result::ok();
}

juce::Result pluginStateOf (const juce::MemoryBlock& component, juce::MemoryBlock& pluginState)
{
    const auto markerBytes = std::strlen (trailerMarker);
    const auto* bytes = static_cast<const char*> (component.getData());
    auto size = component.getSize();

    // Trailer: zero as int64, the private data, its size as int64, then the marker.
    if (size >= markerBytes + sizeof (juce::int64) && std::memcmp (bytes + size - markerBytes, trailerMarker, markerBytes) == 0)
    {
        // The private-data size sits just before the marker and is read little-endian.
        const auto privateBytes = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + size - markerBytes - sizeof (juce::int64));
        // When the state is too short for both int64 fields, this unsigned subtraction wraps to a
        // huge value. The size test in the next line fails first, so that value is never used.
        const auto available = (juce::uint64) (size - markerBytes - 2 * sizeof (juce::int64));
        if (size < markerBytes + 2 * sizeof (juce::int64) || privateBytes > available)
            return juce::Result::fail ("the component state ends in a JUCE trailer that claims " + juce::String ((juce::int64) privateBytes)
                                       + " bytes of private data, more than the state holds");

        // With the 15-byte marker, 100 bytes of private data remove 100 + 15 + 16 = 131 bytes from
        // the end. The leading zero field is not checked.
        size -= (size_t) privateBytes + markerBytes + 2 * sizeof (juce::int64);
    }

    // A state without the marker is copied whole.
    pluginState.replaceAll (bytes, size);
    return juce::Result::ok();
}
} // namespace HostedStateForm
