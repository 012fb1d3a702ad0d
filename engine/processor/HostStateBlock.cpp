/*
 * Reads a host's saved state from JUCE's binary XML block, or refuses it with a reason a person
 * can read. readHostStateElement parses the block with the platform's bounded XML reader and
 * checks the root tag. It then walks every element through findRefusedPayload, which parses each
 * "jsonPayload" attribute against one shared budget of member names and validates its pattern
 * probabilities. Trees that pass go into ParsedPayloads, keyed by their element's address, so the
 * keys mean something only while the returned tree lives. When the XML reader fails,
 * describeUnreadableBlock checks the raw bytes again to say why.
 */
#include "engine/processor/HostStateBlock.h"

#include "engine/pattern/PatternJson.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/SafeXml.h"
#include "kit/platform/Utf8Text.h"

namespace Dravo
{
namespace
{
const char* const payload = "jsonPayload";
constexpr juce::uint32 blockMagic = 0x21324356;
constexpr size_t blockHeaderBytes = 8;

// Pads to eight hex digits, so 0x1A prints as "0x0000001A".
juce::String hex (juce::uint32 value) { return "0x" + juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8); }

juce::String refusedPayloadOf (const juce::XmlElement& element, ParsedPayloads* parsed, zavrok::JsonNameBudget& names)
{
    // Only too deep a nesting refuses the whole state; a payload that does not parse otherwise
    // counts as absent, and so does one whose member names would take the state's payloads
    // together beyond the limit of one text.
    juce::var json;
    // The depth error is told apart from other failures only by comparing its message text with
    // the library's depth message.
    if (const auto outcome = zavrok::parseJsonSafely (element.getStringAttribute (payload), json, names);
        outcome.getErrorMessage() == zavrok::jsonNestedTooDeeplyMessage)
        return "its JSON nests more than " + juce::String (zavrok::maxJsonDepth) + " levels deep";
    if (json.isVoid())
        return {};

    JsonProblem where;
    // where is handed to the validator and describes the error it returns; an empty error means
    // every probability passed.
    if (const auto error = validateAllPatternProbabilities (json, where); error.isNotEmpty())
        return where.describe (error);
    // Only checked trees are kept: their readers need not check the chances again.
    if (parsed != nullptr)
        (*parsed)[&element] = std::move (json);
    return {};
}
} // namespace

juce::String describeUnreadableBlock (const void* data, size_t size, size_t maxBytes)
{
    // The checks run from cheapest to most specific, so the final message is reached only when the
    // size, magic number, length and UTF-8 all pass, leaving the XML itself or its limits at
    // fault.
    if (size == 0 || data == nullptr)
        return "the state is empty";
    if (size > maxBytes)
        return "the state is " + juce::String ((juce::int64) size) + " bytes, above the limit of " + juce::String ((juce::int64) maxBytes);
    if (size <= blockHeaderBytes)
        return "the state is " + juce::String ((juce::int64) size)
            + " bytes, too short for JUCE's binary XML block (an 8-byte header, then the text)";

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (const auto magic = juce::ByteOrder::littleEndianInt (bytes); magic != blockMagic)
        return "the state is no binary XML block: it begins with " + hex (magic) + ", not the magic number " + hex (blockMagic);

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // A length with its top bit set would be negative as a signed 32-bit value, so it is refused
    // along with zero.
    if (length == 0 || (length & 0x80000000u) != 0)
        return "the block's text length " + juce::String ((juce::int64) length) + " is not a valid length";

    // The length is clamped to the bytes actually present: with a 20-byte state and a declared
    // length of 100, only 12 bytes are checked as UTF-8.
    const auto textBytes = std::min ((size_t) length, size - blockHeaderBytes);
    const auto* text = reinterpret_cast<const char*> (bytes + blockHeaderBytes);
    if (! zavrok::isValidUtf8 (text, textBytes))
        return "the block's text is not valid UTF-8";

    return "the block's text is not well-formed XML, or nests elements deeper than " + juce::String (zavrok::platform::maxXmlDepth)
        + " or holds more than " + juce::String (zavrok::platform::XmlTreeReader::maxNodes) + " elements, attributes and texts";
}

namespace
{
juce::String findRefusedPayload (const juce::XmlElement& element, ParsedPayloads* parsed, zavrok::JsonNameBudget& names)
{
    // Depth-first: an element's own payload is checked before its children's, and the first
    // refusal found ends the walk.
    if (element.hasAttribute (payload))
        if (const auto reason = refusedPayloadOf (element, parsed, names); reason.isNotEmpty())
            return "the \"" + juce::String (payload) + "\" of <" + element.getTagName() + "> is refused: " + reason;

    for (const auto* child : element.getChildIterator())
        if (const auto reason = findRefusedPayload (*child, parsed, names); reason.isNotEmpty())
            return reason;
    return {};
}
} // namespace

juce::String findRefusedPayload (const juce::XmlElement& element, ParsedPayloads* parsed)
{
    // One budget of member names for all the payloads of the state.
    zavrok::JsonNameBudget names;
    return findRefusedPayload (element, parsed, names);
}

std::unique_ptr<juce::XmlElement> readHostStateElement (const void* data, size_t size, juce::String& reason)
{
    // Callers that don't want the parsed trees get a local map, which is discarded on return.
    ParsedPayloads unused;
    return readHostStateElement (data, size, reason, unused);
}

std::unique_ptr<juce::XmlElement> readHostStateElement (const void* data, size_t size, juce::String& reason, ParsedPayloads& parsed)
{
    auto xml = zavrok::platform::xmlFromBinaryBlock (data, size, maxHostStateBytes);
    if (xml == nullptr)
    {
        reason = describeUnreadableBlock (data, size, maxHostStateBytes);
        return {};
    }

    if (! xml->hasTagName (hostStateTag))
    {
        // The tag is cut to 64 characters so that a long tag cannot swell the reason.
        reason = "the root element is <" + xml->getTagName().substring (0, 64) + ">, not <" + hostStateTag + ">";
        return {};
    }

    if (auto refused = findRefusedPayload (*xml, &parsed); refused.isNotEmpty())
    {
        reason = refused;
        return {};
    }

    return xml;
}
} // namespace Dravo
