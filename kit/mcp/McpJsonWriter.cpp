#include "kit/mcp/McpJsonWriter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zavrok
{
namespace
{
constexpr int indentStep = 2;

// Where the text goes: a byte buffer that grows by doubling and starts at the size of the
// largest text made lately (on any thread), so that writing a large project is not interrupted
// by copies; or, given the text expected, nowhere: each piece is compared with the expected
// bytes at its place until the first difference.
class Output
{
public:
    explicit Output (const juce::String* expectedText)
    {
        if (expectedText != nullptr)
        {
            expected = expectedText->toRawUTF8();
            expectedSize = McpJsonWriter::byteCount (*expectedText);
            return;
        }
        capacity = juce::jmax ((size_t) 4096, largestRecent.load (std::memory_order_relaxed));
        bytes.malloc (capacity);
    }

    ~Output()
    {
        if (expected == nullptr && size > largestRecent.load (std::memory_order_relaxed))
            largestRecent.store (size, std::memory_order_relaxed);
    }

    void append (const char* data, size_t count)
    {
        if (expected != nullptr)
            return compare (data, count);
        if (size + count > capacity)
            grow (size + count);
        std::memcpy (bytes.get() + size, data, count);
        size += count;
    }

    void push_back (char c) { append (&c, 1); }

    bool differs() const { return different; }
    bool matchesExpected() const { return expected != nullptr && ! different && size == expectedSize; }

    bool empty() const { return size == 0; }
    const char* data() const { return bytes.get(); }
    size_t length() const { return size; }

private:
    void compare (const char* data, size_t count)
    {
        if (different || size + count > expectedSize || std::memcmp (expected + size, data, count) != 0)
        {
            different = true;
            return;
        }
        size += count;
    }

    void grow (size_t needed)
    {
        while (capacity < needed)
            capacity *= 2;
        bytes.realloc (capacity);
    }

    static inline std::atomic<size_t> largestRecent { 0 };

    juce::HeapBlock<char> bytes;
    size_t capacity = 0;
    size_t size = 0;
    const char* expected = nullptr;
    size_t expectedSize = 0;
    bool different = false;
};

// Builds the text in one growing byte buffer: the answers and snapshots of a large song run to
// megabytes, and a stream written a character at a time costs several times the copying.
class TextBuilder
{
public:
    TextBuilder (bool canonicalForm, const std::vector<McpJsonWriter::KnownText>* knownTexts, const juce::String* expected = nullptr)
        : canonical (canonicalForm), known (knownTexts), out (expected)
    {
    }

    void write (const juce::var& value, int indent)
    {
        if (canonical)
            writeCanonical (value, indent);
        else
            writePlain (value, indent);
    }

    McpJsonWriter::Refusal refusal = McpJsonWriter::Refusal::none;
    bool stopped() const { return refusal != McpJsonWriter::Refusal::none || out.differs(); }
    bool matchesExpected() const { return refusal == McpJsonWriter::Refusal::none && out.matchesExpected(); }

    juce::String take() const
    {
        if (out.empty())
            return {};
        return juce::String (juce::CharPointer_UTF8 (out.data()), juce::CharPointer_UTF8 (out.data() + out.length()));
    }

private:
    void writePlain (const juce::var& value, int indent)
    {
        if (value.isString())
            return writeString (value.toString());
        if (value.isBool())
            return append (static_cast<bool> (value) ? "true" : "false");
        if (value.isInt() || value.isInt64() || value.isDouble())
            return writeNumber (value);
        if (auto* array = value.getArray())
            return writeArray (*array, indent);
        if (auto* object = value.getDynamicObject())
            return writeObject (*object, indent);
        append ("null");
    }

    // Mirrors McpCanonicalJson::sanitise test for test, so that the first refusal is the same.
    void writeCanonical (const juce::var& value, int indent)
    {
        if (value.isUndefined() || value.isBinaryData() || value.isMethod())
            return refuse (McpJsonWriter::Refusal::notJson);
        if (value.isDouble())
            return writeCanonicalNumber (static_cast<double> (value));
        if (auto* array = value.getArray())
            return writeArray (*array, indent);
        if (value.isObject())
        {
            if (auto* object = value.getDynamicObject())
                return writeSortedObject (*object, indent);
            return refuse (McpJsonWriter::Refusal::unsupportedObject);
        }
        writePlain (value, indent);
    }

    void refuse (McpJsonWriter::Refusal why)
    {
        if (refusal == McpJsonWriter::Refusal::none)
            refusal = why;
    }

    void append (const char* text) { out.append (text, std::strlen (text)); }
    void append (const char* text, size_t size) { out.append (text, size); }
    void spaces (int count)
    {
        static constexpr char blanks[] = "                                                                ";
        constexpr int blankCount = (int) sizeof (blanks) - 1;
        for (; count > 0; count -= blankCount)
            out.append (blanks, (size_t) juce::jmin (count, blankCount));
    }
    void lineEnd() { out.append ("\r\n", 2); }

    template <typename Integer>
    void writeInteger (Integer number)
    {
        char digits[24];
        const auto end = std::to_chars (digits, digits + sizeof (digits), number).ptr;
        append (digits, (size_t) (end - digits));
    }

    void writeJuceText (const juce::String& text) { append (text.toRawUTF8(), McpJsonWriter::byteCount (text)); }

    void writeNumber (const juce::var& value)
    {
        if (value.isInt())
            return writeInteger (static_cast<int> (value));
        if (value.isInt64())
            return writeInteger (static_cast<juce::int64> (value));

        const auto number = static_cast<double> (value);
        if (! std::isfinite (number))
            return append ("null");
        writeJuceText (value.toString());
    }

    void writeCanonicalNumber (double number)
    {
        if (! std::isfinite (number))
            return refuse (McpJsonWriter::Refusal::nonFiniteNumber);

        constexpr double twoToThe63 = 9223372036854775808.0;
        if (std::trunc (number) == number && number >= -twoToThe63 && number < twoToThe63)
            return writeInteger ((juce::int64) number);
        writeJuceText (juce::var (number).toString());
    }

    void writeArray (const juce::Array<juce::var>& array, int indent)
    {
        out.push_back ('[');
        if (array.isEmpty())
        {
            out.push_back (']');
            return;
        }

        lineEnd();
        for (int i = 0; i < array.size() && ! stopped(); ++i)
        {
            spaces (indent + indentStep);
            write (array.getReference (i), indent + indentStep);
            if (i < array.size() - 1)
                out.push_back (',');
            lineEnd();
        }
        spaces (indent);
        out.push_back (']');
    }

    void writeMember (const juce::Identifier& name, const juce::var& value, bool last, int indent)
    {
        spaces (indent + indentStep);
        writeString (name.getCharPointer());
        append (": ", 2);
        write (value, indent + indentStep);
        if (! last)
            out.push_back (',');
        lineEnd();
    }

    void writeObject (juce::DynamicObject& object, int indent)
    {
        if (known != nullptr)
            for (const auto& entry : *known)
                if (entry.object == &object)
                    return writeKnownText (entry.text, indent);

        const auto& properties = object.getProperties();
        out.push_back ('{');
        lineEnd();
        for (int i = 0; i < properties.size(); ++i)
            writeMember (properties.getName (i), properties.getValueAt (i), i == properties.size() - 1, indent);
        spaces (indent);
        out.push_back ('}');
    }

    void writeSortedObject (juce::DynamicObject& object, int indent)
    {
        const auto& properties = object.getProperties();
        std::vector<int> order ((size_t) properties.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;
        std::sort (order.begin(), order.end(), [&properties] (int a, int b)
                   { return properties.getName (a).toString().compare (properties.getName (b).toString()) < 0; });

        out.push_back ('{');
        lineEnd();
        for (size_t i = 0; i < order.size() && ! stopped(); ++i)
            writeMember (properties.getName (order[i]), properties.getValueAt (order[i]), i == order.size() - 1, indent);
        spaces (indent);
        out.push_back ('}');
    }

    // The text was written at indent 0, and only its line ends are raw line feeds (strings hold
    // escaped ones): every line after the first moves right by the depth.
    void writeKnownText (const juce::String& text, int indent)
    {
        const char* p = text.toRawUTF8();
        const char* const end = p + McpJsonWriter::byteCount (text);
        while (p < end)
        {
            const auto* lineFeed = static_cast<const char*> (std::memchr (p, '\n', (size_t) (end - p)));
            if (lineFeed == nullptr)
            {
                append (p, (size_t) (end - p));
                return;
            }
            append (p, (size_t) (lineFeed + 1 - p));
            spaces (indent);
            p = lineFeed + 1;
        }
    }

    void writeEscapedUnit (juce::uint32 unit)
    {
        const auto digits = juce::String::toHexString ((int) unit);
        append ("\\u", 2);
        for (int i = digits.length(); i < 4; ++i)
            out.push_back ('0');
        writeJuceText (digits);
    }

    void writeEscapedCharacter (juce::juce_wchar c)
    {
        const auto code = (juce::uint32) c;
        if (code < 0x10000)
            return writeEscapedUnit (code);

        const auto offset = code - 0x10000;
        writeEscapedUnit (0xd800 + (offset >> 10));
        writeEscapedUnit (0xdc00 + (offset & 0x3ff));
    }

    static bool isPlain (unsigned char c) { return c >= 32 && c < 127 && c != '"' && c != '\\'; }

    // Runs of printable ASCII are copied whole; anything else is decoded as JUCE decodes it.
    void writeString (juce::CharPointer_UTF8 text)
    {
        out.push_back ('"');
        const char* p = text.getAddress();
        while (*p != 0)
        {
            const char* run = p;
            while (isPlain ((unsigned char) *p))
                ++p;
            if (p != run)
                append (run, (size_t) (p - run));
            if (*p == 0)
                break;

            juce::CharPointer_UTF8 next (p);
            const auto c = next.getAndAdvance();
            p = next.getAddress();
            switch (c)
            {
                case '"':  append ("\\\"", 2); break;
                case '\\': append ("\\\\", 2); break;
                case '\b': append ("\\b", 2); break;
                case '\f': append ("\\f", 2); break;
                case '\t': append ("\\t", 2); break;
                case '\r': append ("\\r", 2); break;
                case '\n': append ("\\n", 2); break;
                default:
                    if (c >= 32 && c < 127) // an over-long form of a plain character
                        out.push_back ((char) c);
                    else
                        writeEscapedCharacter (c);
                    break;
            }
        }
        out.push_back ('"');
    }

    void writeString (const juce::String& text) { writeString (text.getCharPointer()); }

    bool canonical;
    const std::vector<McpJsonWriter::KnownText>* known;
    Output out;
};
} // namespace

juce::String McpJsonWriter::toMultiLineText (const juce::var& value)
{
    TextBuilder builder (false, nullptr);
    builder.write (value, 0);
    return builder.take();
}

juce::String McpJsonWriter::toMultiLineText (const juce::var& value, const std::vector<KnownText>& known)
{
    TextBuilder builder (false, &known);
    builder.write (value, 0);
    return builder.take();
}

McpJsonWriter::Refusal McpJsonWriter::writeCanonical (const juce::var& value, juce::String& text, const juce::String* expected)
{
    if (expected != nullptr)
    {
        TextBuilder comparison (true, nullptr, expected);
        comparison.write (value, 0);
        if (comparison.matchesExpected())
        {
            text = *expected;
            return Refusal::none;
        }
        if (comparison.refusal != Refusal::none)
        {
            text = {};
            return comparison.refusal;
        }
    }

    TextBuilder builder (true, nullptr);
    builder.write (value, 0);
    text = builder.stopped() ? juce::String() : builder.take();
    return builder.refusal;
}
} // namespace zavrok
