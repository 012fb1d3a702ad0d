/*
 * Cuts long quoted attribute values out of XML text before parsing and puts them back afterwards.
 * extract walks the text tag by tag, copies comments, CDATA and instructions whole, and inside
 * element tags replaces each attribute value of at least longValueBytes that unescape can decode
 * with the marker plus an index into values. restore then walks the parsed tree and replaces each
 * attribute that starts with the marker by the stored value, so both calls must be made on the
 * same object, extract first.
 */
#include "kit/platform/LongAttributeValues.h"

#include <cstring>

namespace zavrok::platform
{
namespace
{
void appendUtf8 (std::string& out, juce::uint32 codePoint)
{
    // Eight zeroed bytes hold any UTF-8 sequence of up to four bytes; only the bytes required are
    // appended.
    char bytes[8] = {};
    const auto length = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) codePoint);
    juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) codePoint);
    out.append (bytes, length);
}

// Index just past `marker` starting at `from`, or npos.
size_t skipPast (const std::string& text, size_t from, const char* marker)
{
    const auto found = text.find (marker, from);
    // For example, "-->" found at 10 gives 13.
    return found == std::string::npos ? found : found + std::strlen (marker);
}
} // namespace

juce::String LongAttributeValues::placeholderFor (size_t index) const { return marker + juce::String ((juce::int64) index); }

bool LongAttributeValues::unescape (const std::string& raw, std::string& value) const
{
    value.clear();
    value.reserve (raw.size());

    for (size_t i = 0; i < raw.size(); ++i)
    {
        const char c = raw[i];
        // Returning false leaves the whole value in the text for the parser.
        if (c == '<')
            return false; // not allowed in a value; let JUCE decide
        if (c != '&')
        {
            value += c;
            continue;
        }

        const auto end = raw.find (';', i);
        // No ';' within 12 bytes of the '&' is taken as an entity this reader does not know, so
        // the value stays in place.
        if (end == std::string::npos || end - i > 12)
            return false;

        const auto entity = raw.substr (i + 1, end - i - 1);
        if (entity == "quot") value += '"';
        else if (entity == "amp") value += '&';
        else if (entity == "lt") value += '<';
        else if (entity == "gt") value += '>';
        else if (entity == "apos") value += '\'';
        else if (entity.size() > 1 && entity[0] == '#')
        {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const auto digits = entity.substr (hex ? 2 : 1);
            // Only digits of the chosen base may follow, so "&#x;" or "&#1a;" leaves the value to
            // the parser; "&#x41;" gives digits "41", read as 0x41 and appended as one byte.
            if (digits.empty() || digits.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                return false;
            const auto codePoint = std::strtoul (digits.c_str(), nullptr, hex ? 16 : 10);
            // Zero, code points past U+10FFFF and surrogate halves are refused rather than written
            // as UTF-8.
            if (codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;
            appendUtf8 (value, (juce::uint32) codePoint);
        }
        else
            return false;

        // The loop's ++i then steps past the ';'.
        i = end;
    }
    return true;
}

std::string LongAttributeValues::extract (const std::string& xml)
{
    std::string out;
    out.reserve (xml.size());
    size_t i = 0;

    while (i < xml.size())
    {
        // Copy text up to the next tag unchanged, and comments, CDATA and instructions whole.
        const auto tag = xml.find ('<', i);
        if (tag == std::string::npos)
        {
            out.append (xml, i, std::string::npos);
            break;
        }
        out.append (xml, i, tag - i);
        i = tag;

        // "<!--" and "<![CDATA[" are tested before "<!", since they also begin with it;
        // declarations and instructions end at the first '>'.
        const char* closer = xml.compare (i, 4, "<!--") == 0 ? "-->" : xml.compare (i, 9, "<![CDATA[") == 0 ? "]]>"
                           : (xml.compare (i, 2, "<?") == 0 || xml.compare (i, 2, "<!") == 0) ? ">" : nullptr;
        if (closer != nullptr)
        {
            const auto end = skipPast (xml, i + 1, closer);
            // An unclosed comment or section is copied to the end of the text and the walk stops.
            out.append (xml, i, end == std::string::npos ? std::string::npos : end - i);
            if (end == std::string::npos)
                break;
            i = end;
            continue;
        }

        // Inside an element's tag: copy it, cutting out long quoted values.
        while (i < xml.size() && xml[i] != '>')
        {
            const char c = xml[i];
            // out.back() below needs at least one byte written; inside a tag the '<' is always
            // there.
            if ((c == '"' || c == '\'') && ! out.empty())
            {
                const auto close = xml.find (c, i + 1);
                // An unmatched quote: the rest of the text is copied unchanged for the parser to
                // judge.
                if (close == std::string::npos)
                {
                    out.append (xml, i, std::string::npos);
                    return out;
                }

                const auto raw = xml.substr (i + 1, close - i - 1);
                std::string value;
                // A quote right after '=' or whitespace opens an attribute value, as in
                // name="..."; a quote elsewhere in the tag is copied unchanged.
                const bool isAttributeValue = out.back() == '=' || std::isspace ((unsigned char) out.back());
                if (isAttributeValue && raw.size() >= longValueBytes && unescape (raw, value))
                {
                    out += c;
                    // The index is the value's position in values, so the third value cut out gets
                    // marker + "2".
                    out += placeholderFor (values.size()).toStdString();
                    out += c;
                    // Stored as a juce::String so restore can set it straight into the attribute.
                    values.push_back (juce::String::fromUTF8 (value.data(), (int) value.size()));
                }
                else
                    out.append (xml, i, close - i + 1);

                i = close + 1;
                continue;
            }

            out += c;
            ++i;
        }

        // Copies the tag's closing '>', unless the text ended first.
        if (i < xml.size())
            out += xml[i++];
    }

    return out;
}

void LongAttributeValues::restore (juce::XmlElement& root) const
{
    if (values.empty())
        return;

    // Depth-first with an explicit stack, so deep trees need no recursion.
    juce::Array<juce::XmlElement*> pending { &root };
    while (! pending.isEmpty())
    {
        auto* element = pending.removeAndReturn (pending.size() - 1);
        for (int a = 0; a < element->getNumAttributes(); ++a)
        {
            const auto value = element->getAttributeValue (a);
            // Only attributes that start with this object's marker are touched; the marker carries
            // a fresh UUID, so ordinary text is unlikely to match it.
            if (! value.startsWith (marker))
                continue;
            const auto index = (size_t) value.substring (marker.length()).getLargeIntValue();
            // An index past the stored values leaves the attribute as it is.
            if (index < values.size())
                element->setAttribute (element->getAttributeName (a), values[index]);
        }
        for (auto* child : element->getChildIterator())
            pending.add (child);
    }
}
} // namespace zavrok::platform
