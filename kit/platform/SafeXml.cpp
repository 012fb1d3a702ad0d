/*
 * Reads JUCE's binary state block by checking its header, stated length and UTF-8 before giving
 * its text to XmlTreeReader, which then sees the text up to the stated length, the block's end or
 * the first zero byte, whichever comes first.
 */
#include "kit/platform/SafeXml.h"

#include "kit/platform/Utf8Text.h"

#include <cstring>

namespace zavrok::platform
{
namespace
{
constexpr juce::uint32 blockMagic = 0x21324356;
} // namespace

std::unique_ptr<juce::XmlElement> xmlFromBinaryBlock (const void* data, size_t size, size_t maxBytes)
{
    if (data == nullptr || size <= 8 || size > maxBytes)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return {};

    // A stated length past the block is cut to the bytes present: length 100 in a 58-byte block
    // reads 50 text bytes.
    const auto textBytes = std::min ((size_t) length, size - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    if (! zavrok::isValidUtf8 (text, textBytes))
        return {};

    const auto* zero = static_cast<const char*> (std::memchr (text, 0, textBytes));
    return XmlTreeReader::read (text, zero != nullptr ? (size_t) (zero - text) : textBytes);
}
} // namespace zavrok::platform
