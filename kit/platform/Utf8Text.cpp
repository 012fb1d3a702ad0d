/*
 * Checks and converts UTF-8 byte buffers, all through validSequenceLength, which decodes one
 * sequence and rejects overlong forms, surrogates and values above U+10FFFF. utf8ToString and
 * byteOffsetsOfTextOffsets walk the bytes the same way: they stop at the first zero byte and count
 * each invalid byte as one U+FFFD. That shared walk lets offsets in the converted text be mapped
 * back to the raw bytes. withinUtf8Bytes trims text by whole characters, and joinSurrogatePairs
 * rebuilds text that holds lone or paired UTF-16 halves.
 */
#include "kit/platform/Utf8Text.h"

#include <cstring>
#include <string>

namespace zavrok
{
namespace
{
// Length of the valid UTF-8 sequence at bytes[0], or 0 when it is not valid.
size_t validSequenceLength (const unsigned char* bytes, size_t available)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    juce::uint32 codePoint = 0;
    if ((lead & 0xe0) == 0xc0)
    {
        length = 2;
        codePoint = lead & 0x1f;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        length = 3;
        codePoint = lead & 0x0f;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        length = 4;
        codePoint = lead & 0x07;
    }
    else
        return 0;

    if (length > available)
        return 0;

    for (size_t i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3f);
    }

    // The smallest code point each length may carry. For example, C0 80 decodes to 0 with length
    // 2, which is below 0x80, so it is refused as overlong. Indexes 0 and 1 are never read,
    // because length is always 2 to 4 here.
    static constexpr juce::uint32 smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (codePoint < smallestOfLength[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;

    return length;
}
} // namespace

bool isValidUtf8 (const char* bytes, size_t numBytes)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    for (size_t pos = 0; pos < numBytes;)
    {
        // Eight ASCII bytes at a time: a state is mostly ASCII, and this check runs over all of it.
        juce::uint64 eight = 0;
        // memcpy reads the eight bytes without an alignment requirement, and the mask tests the
        // top bit of each one. Zero bytes pass as ASCII.
        while (numBytes - pos >= sizeof (eight) && (std::memcpy (&eight, data + pos, sizeof (eight)), (eight & 0x8080808080808080ull) == 0))
            pos += sizeof (eight);
        if (pos == numBytes)
            break;

        const size_t length = validSequenceLength (data + pos, numBytes - pos);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

juce::String utf8ToString (const char* bytes, size_t numBytes)
{
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    size_t end = 0;
    while (end < numBytes && data[end] != 0)
        ++end;

    // juce::String::fromUTF8 takes an int length, so longer input is cut at INT_MAX bytes.
    if (end > (size_t) std::numeric_limits<int>::max())
        end = (size_t) std::numeric_limits<int>::max();

    bool allValid = true;
    // A checking pass comes first, so valid text goes to fromUTF8 without an extra copy.
    for (size_t pos = 0; pos < end && allValid;)
    {
        const size_t length = validSequenceLength (data + pos, end - pos);
        allValid = length != 0;
        pos += length;
    }
    if (allValid)
        return juce::String::fromUTF8 (bytes, (int) end);

    // Rebuilt as UTF-8 bytes first: appending to a juce::String one piece at a time would
    // reallocate for every replaced byte.
    std::string repaired;
    repaired.reserve (end + end / 2);
    for (size_t pos = 0; pos < end;)
    {
        const size_t length = validSequenceLength (data + pos, end - pos);
        if (length == 0)
        {
            repaired += "\xef\xbf\xbd"; // U+FFFD
            // Only the one bad byte is skipped, so decoding restarts at the next byte. E2 41
            // becomes U+FFFD followed by 'A'.
            ++pos;
            continue;
        }
        repaired.append (bytes + pos, length);
        pos += length;
    }
    return juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
}

std::vector<size_t> byteOffsetsOfTextOffsets (const char* bytes, size_t numBytes, const std::vector<size_t>& textOffsets)
{
    // Walks the bytes as utf8ToString does: to the first zero byte, each invalid byte one U+FFFD.
    const auto* data = reinterpret_cast<const unsigned char*> (bytes);
    size_t end = 0;
    while (end < numBytes && data[end] != 0)
        ++end;

    constexpr size_t replacementBytes = 3;
    std::vector<size_t> offsets;
    offsets.reserve (textOffsets.size());
    size_t pos = 0, textPos = 0;
    for (const auto wanted : textOffsets)
    {
        for (;;)
        {
            if (pos >= end)
                break;
            const size_t length = validSequenceLength (data + pos, end - pos);
            const size_t textLength = length == 0 ? replacementBytes : length;
            // pos and textPos carry over from one wanted offset to the next, which is why the
            // offsets must be ascending. For bytes 41 FF 42 with wanted 2, 'A' moves textPos to 1.
            // The FF then needs 3 text bytes, and 1+3 > 2, so the result is byte 1, the invalid
            // byte.
            if (textPos + textLength > wanted)
                break;
            pos += length == 0 ? 1 : length;
            textPos += textLength;
        }
        offsets.push_back (pos);
    }
    return offsets;
}

juce::String withinUtf8Bytes (const juce::String& text, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() <= maxBytes)
        return text;

    const auto start = text.getCharPointer();
    auto end = start;
    // end stops on the first character that would overflow. For "aé" with maxBytes 2, 'a' uses 1
    // byte, then é brings the total to 3, so the result is "a".
    for (size_t used = 0; ! end.isEmpty(); ++end)
    {
        used += juce::CharPointer_UTF8::getBytesRequiredFor (*end);
        if (used > maxBytes)
            break;
    }
    return juce::String (start, end);
}

juce::String joinSurrogatePairs (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && ! isSurrogate ((juce::uint32) *p))
        ++p;
    if (p.isEmpty())
        return text;

    juce::MemoryOutputStream joined;
    // The bytes before the first surrogate contain no surrogates, so they are copied unchanged.
    joined.write (text.toRawUTF8(), (size_t) (p.getAddress() - text.toRawUTF8()));
    while (! p.isEmpty())
    {
        auto c = p.getAndAdvance();
        // D83D followed by DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half
        // followed by anything else becomes U+FFFD.
        if (isHighSurrogate ((juce::uint32) c) && isLowSurrogate ((juce::uint32) *p))
            c = joinSurrogates ((juce::uint32) c, (juce::uint32) p.getAndAdvance());
        else if (isSurrogate ((juce::uint32) c))
            c = replacementCharacter;
        joined.appendUTF8Char (c);
    }
    return joined.toUTF8();
}
} // namespace zavrok
