#pragma once

#include "kit/platform/XmlTreeReader.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace zavrok::platform
{
// Text from outside (host state blocks) is read with XmlTreeReader instead of juce::XmlDocument,
// which can loop for ever, read past the end of its text or recurse once per nesting level on
// hostile input. Nesting deeper than this is refused as text that does not parse.
inline constexpr int maxXmlDepth = XmlTreeReader::maxDepth;

// The XML of a host state block in JUCE's binary form (magic 0x21324356, little-endian length,
// UTF-8 text, a zero byte), taken the way AudioProcessor::getXmlFromBinary takes it (the text ends
// at the length or at a zero byte), but refusing invalid UTF-8 and blocks above maxBytes. The root
// element, or null when the text is not well-formed XML as XmlTreeReader reads it (nesting or size
// beyond its limits, unknown entities included).
std::unique_ptr<juce::XmlElement> xmlFromBinaryBlock (const void* data, size_t size, size_t maxBytes);
} // namespace zavrok::platform
