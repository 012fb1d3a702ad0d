#include "engine/processor/HostStateWriter.h"

#include "kit/platform/JsonWriting.h"
#include "kit/platform/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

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

    // Back to what was written up to `size`.
    void truncate (size_t size) { buffer->used = std::min (size, buffer->used); }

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

// Writes a value as juce::JSON::toString (value, false, places) writes it (JUCE 7's layout:
// two spaces a level, "\r\n" line ends, an empty object on two lines, an empty array as "[]",
// \u escapes with lowercase digits beyond printable ASCII), escaped as addEscaped escapes that
// text in an attribute. JUCE writes through a stream a byte at a time and then the text is
// escaped in a pass of its own; this is one pass into memory already in use. It takes the value
// as a tree or as events: the song is written from its model without a tree. Values JUCE writes
// in ways of their own (an object of a class other than juce::DynamicObject, a method, binary
// data) make the writing inexact, and the caller writes the attribute from JUCE's text instead.
class EscapedJsonWriter final : public zavrok::JsonEvents
{
public:
    explicit EscapedJsonWriter (Output& output) : out (output) { open.reserve (16); }

    bool isExact() const { return exact; }

    void write (const juce::var& value)
    {
        if (value.isString())
            string (value.toString());
        else if (value.isVoid())
            literal ("null");
        else if (value.isUndefined())
            literal ("undefined");
        else if (value.isBool())
            literal ((bool) value ? "true" : "false");
        else if (value.isDouble())
            writeDouble ((double) value);
        else if (value.isArray())
            writeArray (*value.getArray());
        else if (value.isObject())
            writeObject (value.getDynamicObject());
        else if (value.isInt() || value.isInt64())
            integer ((juce::int64) value);
        else
            exact = false;
    }

    void beginObject() override
    {
        startValue();
        out.add ('{');
        open.push_back (0);
    }

    void endObject() override
    {
        // JUCE ends the line after the brace even when no member follows.
        open.pop_back();
        newLine();
        spaces (indent());
        out.add ('}');
    }

    void beginArray() override
    {
        startValue();
        out.add ('[');
        open.push_back (0);
    }

    void endArray() override
    {
        const auto members = open.back();
        open.pop_back();
        if (members > 0)
        {
            newLine();
            spaces (indent());
        }
        out.add (']');
    }

    void key (const juce::Identifier& name) override
    {
        nextMember();
        writeString (name.getCharPointer());
        out.add (": ", 2);
        afterKey = true;
    }

    void string (const juce::String& text) override
    {
        startValue();
        writeString (text.getCharPointer());
    }

    void string (const std::string& utf8) override
    {
        startValue();
        // Bytes utf8ToString keeps as they are are written as they are; others as it repairs them.
        if (std::memchr (utf8.data(), 0, utf8.size()) == nullptr && zavrok::isValidUtf8 (utf8.data(), utf8.size()))
            writeString (juce::CharPointer_UTF8 (utf8.c_str()));
        else
            writeString (zavrok::utf8ToString (utf8).getCharPointer());
    }

    void integer (juce::int64 number) override
    {
        startValue();
        writeInteger (number);
    }

private:
    static constexpr int indentSize = 2;
    // "\r\n" as an attribute holds it.
    static constexpr const char* lineEnd = "&#13;&#10;";

    int indent() const { return (int) open.size() * indentSize; }

    // Before a member of the open container: the end of the line before it, and its indent.
    void nextMember()
    {
        if (open.empty())
            return;
        if (open.back()++ > 0)
            out.add (',');
        newLine();
        spaces (indent());
    }

    // Before a value: a member of an array starts its own line, one after a key follows it.
    void startValue()
    {
        if (afterKey)
            afterKey = false;
        else
            nextMember();
    }

    // JSON text of ASCII that needs no escaping in an attribute.
    void literal (const char* text)
    {
        startValue();
        out.add (text, std::strlen (text));
    }

    void newLine() { out.add (lineEnd, 10); }

    void spaces (int count)
    {
        auto* to = out.makeRoom ((size_t) count);
        std::memset (to, ' ', (size_t) count);
        out.advanceTo (to + count);
    }

    void writeInteger (juce::int64 number)
    {
        char digits[24];
        auto* end = digits + sizeof (digits);
        auto* first = end;
        auto magnitude = number < 0 ? 0 - (juce::uint64) number : (juce::uint64) number;
        do
        {
            *--first = (char) ('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (number < 0)
            *--first = '-';
        out.add (first, (size_t) (end - first));
    }

    void writeDouble (double number)
    {
        startValue();
        if (! std::isfinite (number))
        {
            out.add ("null", 4);
            return;
        }
        // JUCE's own form of a double (juce::var gives it as JSON does); digits, a sign, a point, an "e".
        addEscaped (out, juce::var (number).toString(), true);
    }

    void writeArray (const juce::Array<juce::var>& array)
    {
        beginArray();
        for (const auto& element : array)
            write (element);
        endArray();
    }

    void writeObject (juce::DynamicObject* object)
    {
        if (object == nullptr)
        {
            startValue(); // JUCE writes nothing for an object that is no DynamicObject
            return;
        }
        if (typeid (*object) != typeid (juce::DynamicObject))
        {
            exact = false;
            return;
        }
        beginObject();
        const auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            key (properties.getName (i));
            write (properties.getValueAt (i));
        }
        endObject();
    }

    // A JSON string, its quotes as "&quot;". The most bytes one character becomes: the two \u
    // escapes of a character beyond U+FFFF, or "\&quot;".
    void writeString (juce::CharPointer_UTF8 p)
    {
        static constexpr size_t mostBytesPerJsonCharacter = 12;
        out.add ("&quot;", 6);
        for (;;)
        {
            auto* to = out.makeRoom (escapePiece * mostBytesPerJsonCharacter);
            for (size_t n = 0; n < escapePiece; ++n)
            {
                const auto c = (juce::uint32) p.getAndAdvance();
                switch (c)
                {
                case 0:
                    out.advanceTo (to);
                    out.add ("&quot;", 6);
                    return;
                case '"':
                    to = writeLiteral (to, "\\&quot;", 7);
                    break;
                case '\\':
                    to = writeLiteral (to, "\\\\", 2);
                    break;
                case '\a':
                    to = writeLiteral (to, "\\a", 2);
                    break;
                case '\b':
                    to = writeLiteral (to, "\\b", 2);
                    break;
                case '\f':
                    to = writeLiteral (to, "\\f", 2);
                    break;
                case '\t':
                    to = writeLiteral (to, "\\t", 2);
                    break;
                case '\r':
                    to = writeLiteral (to, "\\r", 2);
                    break;
                case '\n':
                    to = writeLiteral (to, "\\n", 2);
                    break;
                default:
                    if (c >= 32 && c < 127)
                        to = escapeAscii (to, (unsigned char) c);
                    else if (c >= 0x10000)
                    {
                        to = writeUnicodeEscape (to, (juce::uint16) (0xd800 + ((c - 0x10000) >> 10)));
                        to = writeUnicodeEscape (to, (juce::uint16) (0xdc00 + ((c - 0x10000) & 0x3ff)));
                    }
                    else
                        to = writeUnicodeEscape (to, (juce::uint16) c);
                    break;
                }
            }
            out.advanceTo (to);
        }
    }

    // A printable ASCII character of the JSON text, as addEscaped writes it.
    static char* escapeAscii (char* to, unsigned char c)
    {
        if (keptTable().kept[c])
        {
            *to++ = (char) c;
            return to;
        }
        switch (c)
        {
        case '&':
            return writeLiteral (to, "&amp;", 5);
        case '>':
            return writeLiteral (to, "&gt;", 4);
        case '<':
            return writeLiteral (to, "&lt;", 4);
        default:
            return writeReference (to, c);
        }
    }

    static char* writeUnicodeEscape (char* to, juce::uint16 value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        *to++ = '\\';
        *to++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4)
            *to++ = hex[(value >> shift) & 0xf];
        return to;
    }

    Output& out;
    // Members written so far in each container open, innermost last.
    std::vector<int> open;
    bool afterKey = false;
    bool exact = true;
};

void addJson (Output& out, const JsonAttribute& attribute)
{
    const auto start = out.size();
    EscapedJsonWriter writer (out);
    if (attribute.writeValue)
    {
        attribute.writeValue (writer);
        return;
    }
    writer.write (attribute.value);
    if (writer.isExact())
        return;
    out.truncate (start);
    addEscaped (out, zavrok::jsonText (attribute.value, false, attribute.maximumDecimalPlaces), true);
}

const JsonAttribute* findJson (const std::vector<JsonAttribute>& jsonAttributes, const juce::XmlElement& element, const juce::String& name)
{
    for (const auto& attribute : jsonAttributes)
        if (attribute.element == &element && attribute.name == name)
            return &attribute;
    return nullptr;
}

void addElement (Output& out, const juce::XmlElement& element, const std::vector<JsonAttribute>& jsonAttributes)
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
        if (const auto* json = findJson (jsonAttributes, element, element.getAttributeName (i)))
            addJson (out, *json);
        else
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
        addElement (out, *child, jsonAttributes);
    out.add ("</", 2);
    out.add (element.getTagName());
    out.add ('>');
}

void addDocument (Output& out, const juce::XmlElement& root, const std::vector<JsonAttribute>& jsonAttributes)
{
    const juce::uint32 magicXmlNumber = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    out.add (reinterpret_cast<const char*> (&magicXmlNumber), 4);
    out.add ("\0\0\0\0", 4); // the length, written once known
    out.add ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    addElement (out, root, jsonAttributes);
    out.add ('\0');
}
// One block of memory, its pages touched, for the next save of a large block in this process.
class ReadyMemory
{
public:
    static ReadyMemory& instance()
    {
        static ReadyMemory memory;
        return memory;
    }

    // Nothing else runs here then; the worker ends by taking the lock.
    ~ReadyMemory()
    {
        if (worker.joinable())
            worker.join();
    }

    // The ready memory cut to `size` into `destination` (shrinking keeps its pages), when there
    // is enough of it.
    bool take (size_t size, juce::MemoryBlock& destination)
    {
        juce::MemoryBlock given;
        {
            const std::lock_guard<std::mutex> scoped (lock);
            if (size < smallestPrepared || ready.getSize() < size)
                return false;
            ready.setSize (size);
            given.swapWith (ready);
        }
        destination.swapWith (given); // what the destination held goes with `given`
        return true;
    }

    size_t readySize()
    {
        const std::lock_guard<std::mutex> scoped (lock);
        return ready.getSize();
    }

    // `leftovers` are freed on that thread too, when it starts: a large song takes milliseconds
    // to free, which the host would otherwise wait for.
    void prepare (size_t blockBytes, std::vector<JsonAttribute>&& leftovers = {})
    {
        if (blockBytes < smallestPrepared || blockBytes > largestPrepared)
            return;
        // Room for a block that grows a little.
        const auto size = blockBytes + blockBytes / 8 + 64 * 1024;
        const std::lock_guard<std::mutex> scoped (lock);
        if (ready.getSize() >= blockBytes || working)
            return;
        if (worker.joinable())
            worker.join(); // done: `working` is cleared as it ends
        working = true;
        try
        {
            worker = std::thread ([this, size, freed = std::move (leftovers)]() mutable {
                freed.clear();
                touchPages (size);
            });
        }
        catch (const std::exception&)
        {
            working = false; // saves copy into fresh memory, as without
        }
    }

private:
    // Nothing for a block too small to wait for its pages, nor for one far beyond any real state.
    static constexpr size_t smallestPrepared = 256 * 1024;
    static constexpr size_t largestPrepared = 32 * 1024 * 1024;

    void touchPages (size_t size)
    {
        try
        {
            juce::MemoryBlock fresh;
            fresh.setSize (size);
            auto* bytes = static_cast<volatile char*> (fresh.getData());
            for (size_t i = 0; i < size; i += 4096)
                bytes[i] = 0;
            const std::lock_guard<std::mutex> scoped (lock);
            if (ready.getSize() < size)
                ready.swapWith (fresh);
            working = false;
        }
        catch (const std::exception&)
        {
            const std::lock_guard<std::mutex> scoped (lock);
            working = false;
        }
    }

    std::mutex lock;
    juce::MemoryBlock ready;
    std::thread worker;
    bool working = false;
};
} // namespace

void prepareHostStateMemory (size_t blockBytes) { ReadyMemory::instance().prepare (blockBytes); }

size_t readyHostStateMemory() { return ReadyMemory::instance().readySize(); }

void writeHostStateBlock (const juce::XmlElement& root, juce::MemoryBlock& destination, std::vector<JsonAttribute> jsonAttributes)
{
    Output writer;
    addDocument (writer, root, jsonAttributes);
    if (ReadyMemory::instance().take (writer.size(), destination))
        std::memcpy (destination.getData(), writer.data(), writer.size());
    else
        destination.replaceAll (writer.data(), writer.size());
    ReadyMemory::instance().prepare (writer.size(), std::move (jsonAttributes));

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (writer.size() - 9));
    std::memcpy (static_cast<char*> (destination.getData()) + 4, &length, 4);
}
} // namespace Dravo
