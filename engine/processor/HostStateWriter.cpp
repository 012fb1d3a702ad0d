#include "engine/processor/HostStateWriter.h"

#include "kit/platform/Utf8Text.h"

#include <cstring>

namespace Dravo
{
namespace
{
// The characters JUCE's XML writer keeps as they are; everything else is escaped.
constexpr bool isKeptAsIs (unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", c) != nullptr;
}

struct KeptTable
{
    bool kept[256] {};
    KeptTable()
    {
        for (int c = 1; c < 256; ++c)
            kept[c] = isKeptAsIs ((unsigned char) c);
    }
};

const KeptTable& keptTable()
{
    static const KeptTable table;
    return table;
}

// Counts the bytes first, then writes them where the count said: both passes share one walk.
class Output
{
public:
    explicit Output (char* target) : destination (target) {}

    void add (const char* data, size_t numBytes)
    {
        if (destination != nullptr)
            std::memcpy (destination + written, data, numBytes);
        written += numBytes;
    }

    void add (const juce::String& text) { add (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
    void add (char c) { add (&c, 1); }
    // Every line break of the song's text is written as "&#13;&#10;": this runs often.
    void addNumber (juce::uint32 value)
    {
        char digits[10];
        auto* end = digits + sizeof (digits);
        auto* first = end;
        do
        {
            *--first = (char) ('0' + value % 10);
            value /= 10;
        } while (value != 0);
        add (first, (size_t) (end - first));
    }

    size_t size() const { return written; }

private:
    char* destination;
    size_t written = 0;
};

// JUCE's escaping: runs of kept characters are copied whole; every other character is named.
void addEscaped (Output& out, const juce::String& text, bool changeNewLines)
{
    const auto& kept = keptTable().kept;
    auto* p = text.toRawUTF8();
    for (;;)
    {
        const auto* runStart = p;
        while (kept[(unsigned char) *p])
            ++p;
        out.add (runStart, (size_t) (p - runStart));

        const auto c = (unsigned char) *p;
        if (c == 0)
            return;
        switch (c)
        {
        case '&':
            out.add ("&amp;", 5);
            ++p;
            break;
        case '"':
            out.add ("&quot;", 6);
            ++p;
            break;
        case '>':
            out.add ("&gt;", 4);
            ++p;
            break;
        case '<':
            out.add ("&lt;", 4);
            ++p;
            break;
        case '\n':
        case '\r':
            if (! changeNewLines)
            {
                out.add ((char) c);
                ++p;
                break;
            }
            [[fallthrough]];
        default:
        {
            // Decoded as JUCE decodes it, so that even a malformed sequence gives the same number,
            // except that a character is always named whole: the two UTF-16 halves of one beyond
            // U+FFFF (held as CESU-8 bytes) as that character, a half alone as U+FFFD. A reference
            // to a half is one that no XML reader takes back.
            juce::CharPointer_UTF8 character (p);
            auto value = (juce::uint32) character.getAndAdvance();
            if (zavrok::isSurrogate (value))
            {
                if (zavrok::isHighSurrogate (value) && zavrok::isLowSurrogate ((juce::uint32) *character))
                    value = (juce::uint32) zavrok::joinSurrogates (value, (juce::uint32) character.getAndAdvance());
                else
                    value = (juce::uint32) zavrok::replacementCharacter;
            }
            p = character.getAddress();
            out.add ("&#", 2);
            out.addNumber (value);
            out.add (';');
            break;
        }
        }
    }
}

void addElement (Output& out, const juce::XmlElement& element)
{
    if (element.isTextElement())
    {
        addEscaped (out, element.getText(), false);
        return;
    }

    out.add ('<');
    out.add (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        out.add (' ');
        out.add (element.getAttributeName (i));
        out.add ("=\"", 2);
        addEscaped (out, element.getAttributeValue (i), true);
        out.add ('"');
    }

    if (element.getFirstChildElement() == nullptr)
    {
        out.add ("/>", 2);
        return;
    }
    out.add ('>');
    for (const auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        addElement (out, *child);
    out.add ("</", 2);
    out.add (element.getTagName());
    out.add ('>');
}

void addDocument (Output& out, const juce::XmlElement& root)
{
    const juce::uint32 magicXmlNumber = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    out.add (reinterpret_cast<const char*> (&magicXmlNumber), 4);
    out.add ("\0\0\0\0", 4); // the length, written once known
    out.add ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    addElement (out, root);
    out.add ('\0');
}
} // namespace

void writeHostStateBlock (const juce::XmlElement& root, juce::MemoryBlock& destination)
{
    Output counter (nullptr);
    addDocument (counter, root);

    destination.setSize (counter.size(), false);
    Output writer (static_cast<char*> (destination.getData()));
    addDocument (writer, root);
    jassert (writer.size() == counter.size());

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (writer.size() - 9));
    std::memcpy (static_cast<char*> (destination.getData()) + 4, &length, 4);
}
} // namespace Dravo
