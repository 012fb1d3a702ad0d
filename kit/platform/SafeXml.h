#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zavrok::platform
{
// juce::XmlDocument recurses once per nesting level, so hostile text such as a few hundred
// thousand nested elements would overflow the stack. Text from outside (host state blocks) goes
// through this instead: nesting deeper than maxXmlDepth is refused as text that does not parse.
inline constexpr int maxXmlDepth = 256;

// The deepest element nesting in the text (a rough scan of tags outside comments, CDATA,
// processing instructions and quoted attribute values).
int xmlNestingDepth (const juce::String& text);

// The document's root element, or null when the text does not parse or nests too deeply.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

// The XML of a host state block in JUCE's binary form (magic 0x21324356, little-endian length,
// UTF-8 text, a zero byte), read the way AudioProcessor::getXmlFromBinary reads it, but refusing
// invalid UTF-8, blocks above maxBytes and nesting beyond the limit above.
std::unique_ptr<juce::XmlElement> xmlFromBinaryBlock (const void* data, size_t size, size_t maxBytes);
} // namespace zavrok::platform
