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
} // namespace zavrok
