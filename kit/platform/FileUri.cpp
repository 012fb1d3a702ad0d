/*
 * Turns an absolute path into a file URI by percent-encoding each UTF-8 byte outside the
 * unreserved set and '/'.
 */
#include "kit/platform/FileUri.h"

namespace zavrok::platform
{
namespace
{
bool keepsItsForm (unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~'
        || c == '/';
}
} // namespace

juce::String fileUriOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (! path.startsWithChar ('/'))
        return {};

    static const char* const hexDigits = "0123456789ABCDEF";
    juce::MemoryOutputStream uri;
    uri << "file://";
    // Walks bytes, not characters, so 'é' (C3 A9 in UTF-8) becomes "%C3%A9".
    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        if (keepsItsForm (c))
            uri.writeByte ((char) c);
        else
        {
            uri.writeByte ('%');
            // High nibble first, then low: a space, 0x20, gives "%20".
            uri.writeByte (hexDigits[c >> 4]);
            uri.writeByte (hexDigits[c & 15]);
        }
    }
    return uri.toUTF8();
}
} // namespace zavrok::platform
