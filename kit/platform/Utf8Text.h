#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace zavrok
{
// Turns bytes that should be UTF-8 into a juce::String. Invalid sequences (stray continuation
// bytes, truncated or overlong forms, surrogates) become U+FFFD instead of reaching JUCE's
// string code, which assumes valid input. Embedded zero bytes end the text.
juce::String utf8ToString (const char* bytes, size_t numBytes);

inline juce::String utf8ToString (const std::string& bytes) { return utf8ToString (bytes.data(), bytes.size()); }

// Where the places at the given byte offsets (ascending) of utf8ToString (bytes, numBytes)'s UTF-8
// form lie in the bytes themselves: they differ after an invalid sequence, which the text holds
// as U+FFFD. An offset inside such a replacement maps to the invalid byte. Linear in the bytes.
std::vector<size_t> byteOffsetsOfTextOffsets (const char* bytes, size_t numBytes, const std::vector<size_t>& textOffsets);

// True when every byte sequence is valid UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF); zero bytes count as valid.
bool isValidUtf8 (const char* bytes, size_t numBytes);

// The longest start of the text, in whole characters, whose UTF-8 form fits in `maxBytes`: the
// text itself when it fits. Linear in the text.
juce::String withinUtf8Bytes (const juce::String& text, size_t maxBytes);

// A character beyond U+FFFF travels in JSON as two \u escapes and in older host states as two
// numeric character references, each one half (a UTF-16 surrogate). Readers join a high half
// followed by a low one into its character; a half on its own stands for no character and is
// read as U+FFFD.
inline constexpr juce::juce_wchar replacementCharacter = 0xfffd;
constexpr bool isSurrogate (juce::uint32 c) { return c >= 0xd800 && c <= 0xdfff; }
constexpr bool isHighSurrogate (juce::uint32 c) { return c >= 0xd800 && c <= 0xdbff; }
constexpr bool isLowSurrogate (juce::uint32 c) { return c >= 0xdc00 && c <= 0xdfff; }
constexpr juce::juce_wchar joinSurrogates (juce::uint32 high, juce::uint32 low)
{
    return (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
}

// The text with every high-low pair of surrogates joined into its character and every other
// surrogate replaced by U+FFFD; the text itself when it holds none. Linear in the text.
juce::String joinSurrogatePairs (const juce::String& text);
} // namespace zavrok
