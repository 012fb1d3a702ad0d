#include "kit/platform/SafeXml.h"

#include "kit/platform/LongAttributeValues.h"
#include "kit/platform/Utf8Text.h"

namespace zavrok::platform
{
namespace
{
constexpr juce::uint32 blockMagic = 0x21324356;

// Skips from `p` past the end marker; returns false when the text ends first.
bool skipPast (juce::String::CharPointerType& p, const char* marker)
{
    const auto length = (int) std::strlen (marker);
    while (! p.isEmpty())
    {
        if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (marker), length) == 0)
        {
            p += length;
            return true;
        }
        ++p;
    }
    return false;
}
} // namespace

int xmlNestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;
        if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("!--"), 3) == 0)
        {
            if (! skipPast (p, "-->"))
                break;
            continue;
        }
        if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
        {
            if (! skipPast (p, "]]>"))
                break;
            continue;
        }
        if (*p == '?' || *p == '!')
        {
            if (! skipPast (p, ">"))
                break;
            continue;
        }

        const bool closing = *p == '/';
        juce::juce_wchar quote = 0, previous = 0;
        while (! p.isEmpty())
        {
            const auto c = *p;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
            previous = c;
            ++p;
        }

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (previous != '/')
            deepest = juce::jmax (deepest, ++depth);
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (xmlNestingDepth (text) > maxXmlDepth)
        return {};

    LongAttributeValues longValues;
    const auto shortened = longValues.extract (text.toStdString());
    auto root = juce::XmlDocument::parse (juce::String::fromUTF8 (shortened.data(), (int) shortened.size()));
    if (root != nullptr)
        longValues.restore (*root);
    return root;
}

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

    const auto textBytes = std::min ((size_t) length, size - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    if (! zavrok::isValidUtf8 (text, textBytes))
        return {};
    return parseXmlSafely (zavrok::utf8ToString (text, textBytes));
}
} // namespace zavrok::platform
