#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// juce::JSON::parse recurses once per nesting level with no limit, so a text of a few hundred
// thousand '[' overflows the stack. Text from outside goes through this instead: nesting deeper
// than maxJsonDepth is refused as text that does not parse.
inline constexpr int maxJsonDepth = 256;

// Parses JSON text; on failure `result` is void and the returned Result carries the reason.
juce::Result parseJsonSafely (const juce::String& text, juce::var& result);

// Convenience form: the parsed value, or void when the text does not parse.
juce::var parseJsonSafely (const juce::String& text);

// The deepest nesting of arrays and objects in the text, counting only brackets outside strings.
int jsonNestingDepth (const juce::String& text);
} // namespace zavrok
