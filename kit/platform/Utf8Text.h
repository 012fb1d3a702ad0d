#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace zavrok
{
// Turns bytes that should be UTF-8 into a juce::String. Invalid sequences (stray continuation
// bytes, truncated or overlong forms, surrogates) become U+FFFD instead of reaching JUCE's
// string code, which assumes valid input. Embedded zero bytes end the text.
juce::String utf8ToString (const char* bytes, size_t numBytes);

inline juce::String utf8ToString (const std::string& bytes) { return utf8ToString (bytes.data(), bytes.size()); }

// True when every byte sequence is valid UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF); zero bytes count as valid.
bool isValidUtf8 (const char* bytes, size_t numBytes);

// The longest start of the text, in whole characters, whose UTF-8 form fits in `maxBytes`: the
// text itself when it fits. Linear in the text.
juce::String withinUtf8Bytes (const juce::String& text, size_t maxBytes);
} // namespace zavrok
