/*
 * Turns a juce::var into multi-line JSON bytes through TextBuilder, which walks the value
 * recursively and appends into an Output buffer. The public functions choose a Form. With asHeld,
 * members are written in the order held and non-JSON values as null. The canonical forms sort
 * members, turn whole doubles into int64 and stop at the first Refusal, which leaves an empty
 * text. KnownText entries let an already written object's text be spliced in, re-indented, instead
 * of walking that object again. Every Output shares one process-wide atomic that sizes its next
 * own buffer.
 */
#include "kit/mcp/McpJsonWriter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

namespace zavrok
{
namespace
{
// Spaces added per nesting level, giving JUCE's two-space layout.
constexpr int indentStep = 2;

// Where the text goes: a byte buffer that grows by doubling, either the caller's (whose capacity
// outlives the text, so that a large answer written again and again lands in memory that is
// already mapped) or one of its own that starts at the size of the largest text made lately.
class Output
{
public:
    // The buffer starts at the larger of 4096 bytes and the largest text an own buffer has held so
    // far, which never shrinks. For example, after a 3 MB text the next own buffer starts at 3 MB
    // and rarely needs to regrow.
    Output()
    {
        capacity = juce::jmax ((size_t) 4096, largestRecent.load (std::memory_order_relaxed));
        ownBytes.malloc (capacity);
        start = ownBytes.get();
    }

    // Writes into the caller's vector from its start and pads it to 4096 bytes if smaller. The
    // vector keeps its grown size afterwards, so length(), not the vector's size, marks where the
    // text ends.
    explicit Output (std::vector<char>& bytes) : callersBytes (&bytes)
    {
        if (bytes.size() < 4096)
            bytes.resize (4096);
        start = bytes.data();
        capacity = bytes.size();
    }

    // Only own buffers update the shared size hint. Relaxed ordering is used because the value
    // only chooses a starting capacity.
    ~Output()
    {
        if (callersBytes == nullptr && size > largestRecent.load (std::memory_order_relaxed))
            largestRecent.store (size, std::memory_order_relaxed);
    }

    void append (const char* data, size_t count)
    {
        // Grows to at least the total needed before copying. start may move here, so no pointer
        // into the buffer is kept across appends.
        if (size + count > capacity)
            grow (size + count);
        std::memcpy (start + size, data, count);
        size += count;
    }

    void push_back (char c)
    {
        if (size == capacity)
            grow (size + 1);
        start[size++] = c;
    }

    const char* data() const { return start; }
    size_t length() const { return size; }

private:
    // Doubles until the need fits: capacity 4096 with a need of 10000 becomes 16384. Capacity is
    // never zero here, since both constructors set at least 4096.
    void grow (size_t needed)
    {
        while (capacity < needed)
            capacity *= 2;
        if (callersBytes != nullptr)
        {
            // Resizing the caller's vector keeps the grown memory for its next use. start is
            // re-read because the data may have been reallocated.
            callersBytes->resize (capacity);
            start = callersBytes->data();
        }
        else
        {
            ownBytes.realloc (capacity);
            start = ownBytes.get();
        }
    }

    // One value shared by every Output in the process, possibly across threads, hence atomic.
    static inline std::atomic<size_t> largestRecent { 0 };

    juce::HeapBlock<char> ownBytes;
    std::vector<char>* callersBytes = nullptr;
    char* start = nullptr;
    size_t capacity = 0;
    size_t size = 0;
};

// Chooses how TextBuilder treats the value; only canonicalInPlace changes the value it writes.
enum class Form
{
    asHeld,
    canonical, // members sorted, whole numbers as integers
    canonicalInPlace // the same, and the value itself is put into that form on the way
};

// Builds the text in one growing byte buffer: the answers and snapshots of a large song run to
// megabytes, and a stream written a character at a time costs several times the copying.
class TextBuilder
{
public:
    // Builder with its own buffer. knownTexts may be null, and then no object text is spliced.
    TextBuilder (Form textForm, const std::vector<McpJsonWriter::KnownText>* knownTexts) : form (textForm), known (knownTexts) {}

    // Builder writing into the caller's buffer, always in held order.
    TextBuilder (const std::vector<McpJsonWriter::KnownText>& knownTexts, std::vector<char>& bytes)
        : form (Form::asHeld), known (&knownTexts), out (bytes)
    {}

    // In place, the objects and arrays of `value` are changed (members reordered, whole numbers
    // made integers); they are shared with the copy written from.
    void write (const juce::var& value, int indent)
    {
        if (form == Form::asHeld)
            return writeAsHeld (value, indent);
        // The copy shares the objects and arrays it refers to, so reordering and number changes
        // inside them reach the caller's tree. A top-level whole double, however, is replaced only
        // in root.
        auto root = value;
        writeCanonical (root, indent);
    }

    // Holds the first refusal met. Once it is set, the array and object loops stop and canonical
    // callers discard the text.
    McpJsonWriter::Refusal refusal = McpJsonWriter::Refusal::none;
    bool stopped() const { return refusal != McpJsonWriter::Refusal::none; }
    size_t length() const { return out.length(); }

    // Decodes the UTF-8 bytes into a juce::String; an empty buffer gives an empty string.
    juce::String take() const
    {
        if (out.length() == 0)
            return {};
        return juce::String (juce::CharPointer_UTF8 (out.data()), juce::CharPointer_UTF8 (out.data() + out.length()));
    }

private:
    // The commonest kinds first: a project is mostly integers and short texts.
    bool writeScalar (const juce::var& value)
    {
        // Returns false for doubles, arrays, objects and non-JSON kinds, so each caller handles
        // those by its own form's rules.
        if (value.isInt())
            writeInteger (static_cast<int> (value));
        else if (value.isString())
            writeString (value.toString());
        else if (value.isInt64())
            writeInteger (static_cast<juce::int64> (value));
        else if (value.isBool())
            append (static_cast<bool> (value) ? "true" : "false");
        else if (value.isVoid())
            append ("null");
        else
            return false;
        return true;
    }

    void writeAsHeld (const juce::var& value, int indent)
    {
        if (writeScalar (value))
            return;
        // In held order a non-finite double becomes null instead of a refusal.
        if (value.isDouble())
            return writeDouble (static_cast<double> (value), value);
        if (auto* array = value.getArray())
            return writeArray (*array, indent);
        if (auto* object = value.getDynamicObject())
            return writeObject (*object, indent);
        // Undefined values, methods, binary data and objects that are not DynamicObjects all fall
        // through to null here.
        append ("null");
    }

    // The same tests as McpCanonicalJson::sanitise, so that the first refusal is the same; the
    // kinds are exclusive, so their order only decides how soon the common ones are found.
    void writeCanonical (juce::var& value, int indent)
    {
        if (writeScalar (value))
            return;
        // Void was already written as null by writeScalar, but undefined is refused as not JSON.
        if (value.isUndefined() || value.isBinaryData() || value.isMethod())
            return refuse (McpJsonWriter::Refusal::notJson);
        if (value.isDouble())
            return writeCanonicalNumber (value);
        if (auto* array = value.getArray())
            return writeArray (*array, indent);
        if (auto* object = value.getDynamicObject())
            return writeSortedObject (*object, indent);
        // Any object that is not a juce::DynamicObject ends here.
        refuse (McpJsonWriter::Refusal::unsupportedObject);
    }

    // Entry point of the recursion for elements and members, so nested values follow the same form
    // as the root.
    void writeValue (juce::var& value, int indent)
    {
        if (form == Form::asHeld)
            writeAsHeld (value, indent);
        else
            writeCanonical (value, indent);
    }

    // Keeps only the first reason; a later refusal never overwrites it.
    void refuse (McpJsonWriter::Refusal why)
    {
        if (refusal == McpJsonWriter::Refusal::none)
            refusal = why;
    }

    void append (const char* text) { out.append (text, std::strlen (text)); }
    void append (const char* text, size_t size) { out.append (text, size); }
    // Writes in chunks as long as the blank literal, so any depth costs one append per chunk
    // instead of one per space.
    void spaces (int count)
    {
        static constexpr char blanks[] = "                                                                ";
        constexpr int blankCount = (int) sizeof (blanks) - 1;
        for (; count > 0; count -= blankCount)
            out.append (blanks, (size_t) juce::jmin (count, blankCount));
    }
    // writeKnownText relies on '\n' being the last byte of every line end written here.
    void lineEnd() { out.append ("\r\n", 2); }

    template <typename Integer>
    void writeInteger (Integer number)
    {
        // 24 bytes hold any 64-bit integer, since the longest form, INT64_MIN, has 20 characters,
        // so to_chars always succeeds.
        char digits[24];
        const auto end = std::to_chars (digits, digits + sizeof (digits), number).ptr;
        append (digits, (size_t) (end - digits));
    }

    void writeJuceText (const juce::String& text) { append (text.toRawUTF8(), McpJsonWriter::byteCount (text)); }

    // A finite double is written using the var's own string form.
    void writeDouble (double number, const juce::var& value)
    {
        if (! std::isfinite (number))
            return append ("null");
        writeJuceText (value.toString());
    }

    void writeCanonicalNumber (juce::var& value)
    {
        const auto number = static_cast<double> (value);
        if (! std::isfinite (number))
            return refuse (McpJsonWriter::Refusal::nonFiniteNumber);

        // This is 2^63. The upper bound is exclusive because 2^63 overflows int64, while -2^63
        // fits. For example, 3.0 becomes 3 and -0.0 becomes 0, but 2.5 and 1e19 keep their double
        // text.
        constexpr double twoToThe63 = 9223372036854775808.0;
        if (std::trunc (number) == number && number >= -twoToThe63 && number < twoToThe63)
        {
            const auto whole = (juce::int64) number;
            // Only in place does the var itself become an int64, so the tree matches the text it
            // produced.
            if (form == Form::canonicalInPlace)
                value = whole;
            return writeInteger (whole);
        }
        writeJuceText (value.toString());
    }

    // An empty array stays on one line as []. Otherwise each element gets its own line one step
    // deeper, with a comma after all but the last.
    void writeArray (juce::Array<juce::var>& array, int indent)
    {
        out.push_back ('[');
        if (array.isEmpty())
        {
            out.push_back (']');
            return;
        }

        lineEnd();
        // Stops after a refusal; the unfinished text is discarded by writeCanonicalText, so
        // unclosed brackets never reach a caller.
        for (int i = 0; i < array.size() && ! stopped(); ++i)
        {
            spaces (indent + indentStep);
            writeValue (array.getReference (i), indent + indentStep);
            if (i < array.size() - 1)
                out.push_back (',');
            lineEnd();
        }
        spaces (indent);
        out.push_back (']');
    }

    // A member name goes through the same escaping as a string value.
    void writeMember (const juce::Identifier& name, juce::var& value, bool last, int indent)
    {
        spaces (indent + indentStep);
        writeString (name.getCharPointer());
        append (": ", 2);
        writeValue (value, indent + indentStep);
        if (! last)
            out.push_back (',');
        lineEnd();
    }

    // Names are read through the set's members: NamedValueSet::getName copies an identifier,
    // and the copies of thousands of members cost more than the writing.
    static const juce::Identifier& nameAt (const juce::NamedValueSet& properties, int index) { return properties.begin()[index].name; }

    void writeObject (juce::DynamicObject& object, int indent)
    {
        // A known object is recognised by address, not content, so only that very object is
        // spliced. The lookup is linear in the number of known texts.
        if (known != nullptr)
            for (const auto& entry : *known)
                if (entry.object == &object)
                    return writeKnownText (entry.text, indent);

        auto& properties = object.getProperties();
        out.push_back ('{');
        lineEnd();
        // The last flag suppresses the final comma; after a refusal the loop ends early.
        for (int i = 0; i < properties.size() && ! stopped(); ++i)
            writeMember (nameAt (properties, i), *properties.getVarPointerAt (i), i == properties.size() - 1, indent);
        spaces (indent);
        out.push_back ('}');
    }

    // Strictly less, so two equal adjacent names would count as out of order and force a sort.
    static bool nameLess (const juce::Identifier& a, const juce::Identifier& b)
    {
        return a.getCharPointer().compare (b.getCharPointer()) < 0;
    }

    // Members in code-point order of their names (the order of juce::String::compare).
    void writeSortedObject (juce::DynamicObject& object, int indent)
    {
        auto& properties = object.getProperties();
        const int count = properties.size();
        // Scans first so that sorted objects skip sorting: names a, b, c pass, while b, a fails at
        // index 1.
        bool inOrder = true;
        for (int i = 1; i < count && inOrder; ++i)
            inOrder = nameLess (nameAt (properties, i - 1), nameAt (properties, i));

        // In place, an unsorted object is reordered within itself, so later writes of the same
        // tree find it already sorted.
        if (inOrder || form == Form::canonicalInPlace)
        {
            if (! inOrder)
                sortInPlace (properties);
            return writeObject (object, indent);
        }

        // Otherwise the object is left as held and an index permutation gives the order. For
        // example, names c, a, b give the order 1, 2, 0.
        std::vector<int> order ((size_t) count);
        std::iota (order.begin(), order.end(), 0);
        std::sort (order.begin(), order.end(),
                   [&properties] (int a, int b) { return nameLess (nameAt (properties, a), nameAt (properties, b)); });

        out.push_back ('{');
        lineEnd();
        for (size_t i = 0; i < order.size() && ! stopped(); ++i)
            writeMember (nameAt (properties, order[i]), *properties.getVarPointerAt (order[i]), i == order.size() - 1, indent);
        spaces (indent);
        out.push_back ('}');
    }

    static void sortInPlace (juce::NamedValueSet& properties)
    {
        // Values are moved out rather than copied, so nested objects and arrays stay the same
        // shared instances.
        std::vector<std::pair<juce::Identifier, juce::var>> members;
        members.reserve ((size_t) properties.size());
        for (int i = 0; i < properties.size(); ++i)
            members.emplace_back (nameAt (properties, i), std::move (*properties.getVarPointerAt (i)));
        std::sort (members.begin(), members.end(), [] (const auto& a, const auto& b) { return nameLess (a.first, b.first); });
        // Clearing after the moves drops only moved-from vars, and the members are then set again
        // in sorted order.
        properties.clear();
        for (auto& [name, value] : members)
            properties.set (name, std::move (value));
    }

    // The text was written at indent 0, and only its line ends are raw line feeds (strings hold
    // escaped ones): every line after the first moves right by the depth.
    void writeKnownText (const juce::String& text, int indent)
    {
        // The first line needs no indent because the caller already placed it. For example, at
        // indent 4 every line after a line feed gains four spaces, so the closing "}" lands under
        // the member that holds it.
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

    // Above U+FFFF a UTF-16 surrogate pair is written. For example, U+1F600 has offset 0xF600,
    // which gives 0xD83D then 0xDE00.
    void writeEscapedCharacter (juce::juce_wchar c)
    {
        const auto code = (juce::uint32) c;
        if (code < 0x10000)
            return writeEscapedUnit (code);

        const auto offset = code - 0x10000;
        writeEscapedUnit (0xd800 + (offset >> 10));
        writeEscapedUnit (0xdc00 + (offset & 0x3ff));
    }

    // The zero terminator is not plain, so the run loop in writeString always stops at the end of
    // the text.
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
            // The text ended right after a plain run.
            if (*p == 0)
                break;

            // Decodes one possibly multi-byte character and moves p past all of its bytes.
            juce::CharPointer_UTF8 next (p);
            const auto c = next.getAndAdvance();
            p = next.getAddress();
            switch (c)
            {
            case '"':
                append ("\\\"", 2);
                break;
            case '\\':
                append ("\\\\", 2);
                break;
            case '\b':
                append ("\\b", 2);
                break;
            case '\f':
                append ("\\f", 2);
                break;
            case '\t':
                append ("\\t", 2);
                break;
            case '\r':
                append ("\\r", 2);
                break;
            case '\n':
                append ("\\n", 2);
                break;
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

    Form form;
    const std::vector<McpJsonWriter::KnownText>* known;
    Output out;
};

McpJsonWriter::Refusal writeCanonicalText (const juce::var& value, juce::String& text, Form form)
{
    TextBuilder builder (form, nullptr);
    builder.write (value, 0);
    // A refusal empties the text even when part of it was written, so callers get either a whole
    // canonical text or none.
    text = builder.stopped() ? juce::String() : builder.take();
    return builder.refusal;
}
} // namespace

juce::String McpJsonWriter::toMultiLineText (const juce::var& value)
{
    // Held order never refuses, so the text is always taken.
    TextBuilder builder (Form::asHeld, nullptr);
    builder.write (value, 0);
    return builder.take();
}

juce::String McpJsonWriter::toMultiLineText (const juce::var& value, const std::vector<KnownText>& known)
{
    TextBuilder builder (Form::asHeld, &known);
    builder.write (value, 0);
    return builder.take();
}

size_t McpJsonWriter::writeMultiLine (const juce::var& value, const std::vector<KnownText>& known, std::vector<char>& bytes)
{
    TextBuilder builder (known, bytes);
    builder.write (value, 0);
    // Returns the length written, not the vector's size, which may still be larger from an
    // earlier, longer text.
    return builder.length();
}

McpJsonWriter::Refusal McpJsonWriter::writeCanonical (const juce::var& value, juce::String& text)
{
    return writeCanonicalText (value, text, Form::canonical);
}

McpJsonWriter::Refusal McpJsonWriter::makeCanonical (const juce::var& value, juce::String& text)
{
    // Unlike writeCanonical, this reorders members and replaces numbers inside the caller's shared
    // objects and arrays.
    return writeCanonicalText (value, text, Form::canonicalInPlace);
}
} // namespace zavrok
