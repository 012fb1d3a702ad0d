#include "engine/processor/HostStateWriter.h"

#include "kit/platform/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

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

// Written in one pass into a buffer that each thread keeps between saves, so that a state of
// megabytes lands in memory already in use and is copied into the host's block once. Kept
// characters are copied a byte at a time: runs between two escaped characters of the song's
// text are a few bytes long, too short for a call to memcpy to pay.
class Output
{
public:
    Output()
    {
        thread_local Buffer kept;
        buffer = &kept;
        buffer->used = 0;
    }

    ~Output()
    {
        if (buffer->capacity > largestKeptBuffer)
            buffer->release();
    }

    // Room for this many more bytes; what add() writes must fit into what was made room for.
    char* makeRoom (size_t numBytes)
    {
        if (buffer->capacity - buffer->used < numBytes)
            buffer->grow (buffer->used + numBytes);
        return buffer->data + buffer->used;
    }

    void add (const char* source, size_t numBytes)
    {
        std::memcpy (makeRoom (numBytes), source, numBytes);
        buffer->used += numBytes;
    }

    void add (const juce::String& text) { add (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
    void add (char c) { add (&c, 1); }

    // After makeRoom: the position to write at, and the position written up to.
    char* position() const { return buffer->data + buffer->used; }
    void advanceTo (const char* end) { buffer->used = (size_t) (end - buffer->data); }

    const char* data() const { return buffer->data; }
    size_t size() const { return buffer->used; }

private:
    // Larger buffers are given back after use rather than kept for the thread's lifetime.
    static constexpr size_t largestKeptBuffer = 32 * 1024 * 1024;

    struct Buffer
    {
        char* data = nullptr;
        size_t used = 0, capacity = 0;

        ~Buffer() { release(); }

        void grow (size_t needed)
        {
            const auto wanted = std::max (needed, capacity + capacity / 2 + 4096);
            auto* grown = static_cast<char*> (std::realloc (data, wanted));
            if (grown == nullptr)
                throw std::bad_alloc();
            data = grown;
            capacity = wanted;
        }

        void release()
        {
            std::free (data);
            data = nullptr;
            used = capacity = 0;
        }
    };

    Buffer* buffer = nullptr;
};

// The most bytes one character can become, "&#" and ten digits and ";"; the text is escaped in
// pieces of escapePiece characters, with room made for each piece at its worst.
constexpr size_t mostBytesPerCharacter = 13;
constexpr size_t escapePiece = 16 * 1024;

// "&#" value ";" at `to`; gives the end.
char* writeReference (char* to, juce::uint32 value)
{
    char digits[10];
    auto* end = digits + sizeof (digits);
    auto* first = end;
    do
    {
        *--first = (char) ('0' + value % 10);
        value /= 10;
    } while (value != 0);
    *to++ = '&';
    *to++ = '#';
    while (first != end)
        *to++ = *first++;
    *to++ = ';';
    return to;
}

char* writeLiteral (char* to, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        *to++ = text[i];
    return to;
}

// JUCE's escaping: kept characters are copied; every other character is named.
void addEscaped (Output& out, const juce::String& text, bool changeNewLines)
{
    const auto& kept = keptTable().kept;
    auto* p = text.toRawUTF8();
    for (;;)
    {
        auto* to = out.makeRoom (escapePiece * mostBytesPerCharacter);
        for (size_t n = 0; n < escapePiece; ++n)
        {
            const auto c = (unsigned char) *p;
            if (kept[c])
            {
                *to++ = (char) c;
                ++p;
                continue;
            }
            if (c == 0)
            {
                out.advanceTo (to);
                return;
            }
            switch (c)
            {
            case '&':
                to = writeLiteral (to, "&amp;", 5);
                ++p;
                break;
            case '"':
                to = writeLiteral (to, "&quot;", 6);
                ++p;
                break;
            case '>':
                to = writeLiteral (to, "&gt;", 4);
                ++p;
                break;
            case '<':
                to = writeLiteral (to, "&lt;", 4);
                ++p;
                break;
            case '\n':
            case '\r':
                if (! changeNewLines)
                {
                    *to++ = (char) c;
                    ++p;
                    break;
                }
                [[fallthrough]];
            default:
            {
                // Decoded as JUCE decodes it, so that even a malformed sequence gives the same
                // number, except that a character is always named whole: the two UTF-16 halves of
                // one beyond U+FFFF (held as CESU-8 bytes) as that character, a half alone as
                // U+FFFD. A reference to a half is one that no XML reader takes back.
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
                to = writeReference (to, value);
                break;
            }
            }
        }
        out.advanceTo (to);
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
    Output writer;
    addDocument (writer, root);
    destination.replaceAll (writer.data(), writer.size());

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (writer.size() - 9));
    std::memcpy (static_cast<char*> (destination.getData()) + 4, &length, 4);
}
} // namespace Dravo
