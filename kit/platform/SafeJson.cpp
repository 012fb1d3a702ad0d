#include "kit/platform/SafeJson.h"

#include "kit/platform/Utf8Text.h"

#include <locale.h>
#include <stdlib.h>
#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zavrok
{
namespace
{
using Position = juce::String::CharPointerType;

// The C locale, so that the decimal point is '.' whatever locale the host has set.
locale_t cLocale()
{
    static const locale_t locale = newlocale (LC_ALL_MASK, "C", nullptr);
    return locale;
}

// juce::CharacterFunctions::isWhitespace, which asks the C library (iswspace) about every
// character: a fifth of the time of reading a large text went there. ASCII characters are white
// space alike in every locale; only the others are asked about.
bool isWhitespace (juce::juce_wchar c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 9 && c <= 13);
    return juce::CharacterFunctions::isWhitespace (c);
}

// Whether the text starts with the lower-case word, in either case ("nan", "inf").
bool startsWithWord (Position text, const char* word)
{
    for (; *word != 0; ++word)
    {
        const auto c = text.getAndAdvance();
        if (c != (juce::juce_wchar) *word && c != (juce::juce_wchar) (*word - 'a' + 'A'))
            return false;
    }
    return true;
}

// juce::CharacterFunctions::readDoubleValue: white space, a sign, "nan" or "inf", or digits with
// at most 18 significant ones kept (the rest counted into the exponent), then strtod; text with
// no digits reads 0 and leaves the position where it was. JUCE sums the exponent in an int that
// overflows on long exponents; here it saturates far outside the double range, where the result
// is infinity or zero anyway.
double readDoubleValue (Position& text)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr int maxSignificantDigits = 17 + 1;
    constexpr juce::int64 exponentCeiling = 1000000000000000LL;

    char buffer[32] = {};
    char* write = buffer;

    while (! text.isEmpty() && isWhitespace (*text))
        text.getAndAdvance();
    const auto endOfWhitespace = text;

    bool isNegative = false;
    if (*text == '-')
    {
        isNegative = true;
        *write++ = '-';
        text.getAndAdvance();
    }
    else if (*text == '+')
    {
        text.getAndAdvance();
    }

    if (*text == 'n' || *text == 'N' || *text == 'i' || *text == 'I')
    {
        const bool isNan = *text == 'n' || *text == 'N';
        if (! startsWithWord (text, isNan ? "nan" : "inf"))
        {
            text = endOfWhitespace;
            return 0.0;
        }
        for (int i = 0; i < 3; ++i)
            text.getAndAdvance();
        if (isNan)
            return std::numeric_limits<double>::quiet_NaN();
        return isNegative ? -infinity : infinity;
    }

    int significantDigits = 0;
    juce::int64 extraExponent = 0;
    bool decimalPointFound = false, leadingZeros = false;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = (int) text.getAndAdvance() - '0';

            if (decimalPointFound)
            {
                if (significantDigits >= maxSignificantDigits)
                    continue;
            }
            else
            {
                if (significantDigits >= maxSignificantDigits)
                {
                    ++extraExponent;
                    continue;
                }
                if (significantDigits == 0 && digit == 0)
                {
                    leadingZeros = true;
                    continue;
                }
            }

            *write++ = (char) ('0' + digit);
            ++significantDigits;
        }
        else if (! decimalPointFound && *text == '.')
        {
            text.getAndAdvance();
            *write++ = '.';
            decimalPointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && significantDigits == 0)
    {
        text = endOfWhitespace;
        return 0.0;
    }

    auto exponent = extraExponent;
    bool writeExponent = extraExponent > 0;

    if (*text == 'e' || *text == 'E')
    {
        const auto startOfExponent = text;
        text.getAndAdvance();
        bool positive = true;
        if (*text == '-' || *text == '+')
            positive = text.getAndAdvance() == '+';

        juce::int64 digits = 0;
        const auto startOfDigits = text;
        while (text.isDigit())
            digits = juce::jmin (exponentCeiling, digits * 10 + (juce::int64) (text.getAndAdvance() - '0'));

        if (text == startOfDigits)
            text = startOfExponent;

        exponent += positive ? digits : -digits;
        writeExponent = true;
    }

    if (writeExponent)
    {
        if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
            return isNegative ? -0.0 : 0.0;
        if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
            return isNegative ? -infinity : infinity;

        *write++ = 'e';
        if (exponent < 0)
        {
            *write++ = '-';
            exponent = -exponent;
        }
        *write++ = (char) ('0' + exponent / 100);
        *write++ = (char) ('0' + exponent / 10 % 10);
        *write++ = (char) ('0' + exponent % 10);
    }

    return strtod_l (buffer, nullptr, cLocale());
}

//==================================================================================================
// Building an object in time linear in its members.
//
// juce::NamedValueSet::set searches the set for the name before it appends, so filling an object
// one member at a time costs the square of its size (400,000 keys: 40 s). NamedValueSet has no
// public way to append without that search; its array is reached through an explicit template
// instantiation, which the language lets name a private member (no cast, no assumption about its
// layout; a JUCE that renamed the member would fail to compile here).
using NamedValues = juce::Array<juce::NamedValueSet::NamedValue>;

NamedValues& valuesOf (juce::NamedValueSet&);

template <NamedValues juce::NamedValueSet::*values>
struct NamedValueSetValues
{
    friend NamedValues& valuesOf (juce::NamedValueSet& set) { return set.*values; }
};

template struct NamedValueSetValues<&juce::NamedValueSet::values>;

// The members of every object of a text as they are read, put into their objects once the whole
// text has been read. Each object then holds each name once, in the order of first appearance; a
// repeated name keeps its place and takes the later value unless the two are equal and of one
// type: exactly what NamedValueSet::set does with them.
class PendingMembers
{
public:
    // Names already counted elsewhere (null: none); they count no more here.
    explicit PendingMembers (const JsonNameBudget* budgetToUse) : budget (budgetToUse) {}

    // An object whose members follow; the number to give them.
    size_t addObject (juce::DynamicObject& object)
    {
        objects.push_back (&object);
        return objects.size() - 1;
    }

    // False, taking nothing, when the name would be one different name too many.
    bool addMember (size_t object, juce::String&& name, juce::var&& value)
    {
        if (! admitName (name))
            return false;
        members.push_back ({ object, std::move (name), std::move (value) });
        return true;
    }

    // A name of an object that is read but not kept counts as a kept one's. False when it is one
    // different name too many.
    bool countName (juce::String&& name)
    {
        const auto before = names.size();
        if (! admitName (name))
            return false;
        if (names.size() != before)
            countedNames.push_back (std::move (name));
        return true;
    }

    // After the text parsed: its names count in the budget from now on.
    void addNamesTo (JsonNameBudget& target) const
    {
        for (const auto& name : names)
            target.add (name);
    }

    void moveIntoObjects()
    {
        const auto identifiers = makeIdentifiers();

        // Where each name of each object sits in it, by object and pooled name (one address per name).
        struct Key
        {
            size_t object;
            const void* name;
            bool operator== (const Key& other) const { return object == other.object && name == other.name; }
        };
        struct KeyHash
        {
            size_t operator() (const Key& key) const { return std::hash<const void*>() (key.name) * 31 + key.object; }
        };
        std::unordered_map<Key, int, KeyHash> positions;
        positions.reserve (members.size());

        for (auto& member : members)
        {
            const auto& name = identifiers.at (std::string_view (member.name.toRawUTF8(), member.name.getNumBytesAsUTF8()));
            auto& target = valuesOf (objects[member.object]->getProperties());
            const auto [found, isNew] = positions.try_emplace (Key { member.object, name.getCharPointer().getAddress() }, target.size());
            if (isNew)
                target.add ({ name, std::move (member.value) });
            else if (auto& existing = target.getReference (found->second).value; ! existing.equalsWithSameType (member.value))
                existing = std::move (member.value);
        }
    }

private:
    // Puts a name not seen before among the names (its characters stay where they are as long as
    // the caller keeps the text, moved or not); false when it is one different name too many.
    bool admitName (const juce::String& name)
    {
        const std::string_view bytes (name.toRawUTF8(), name.getNumBytesAsUTF8());
        if (names.count (bytes) != 0)
            return true;
        const bool isNew = budget == nullptr || ! budget->contains (bytes);
        const auto counted = budget != nullptr ? std::min (budget->size(), (size_t) maxJsonMemberNames) : 0;
        if (isNew && newNames >= (size_t) maxJsonMemberNames - counted)
            return false;
        names.insert (bytes);
        newNames += isNew ? 1 : 0;
        return true;
    }

    struct Member
    {
        size_t object;
        juce::String name;
        juce::var value;
    };
    std::vector<juce::DynamicObject*> objects;
    std::vector<Member> members;
    std::vector<juce::String> countedNames;
    std::unordered_set<std::string_view> names;
    const JsonNameBudget* budget = nullptr;
    size_t newNames = 0; // the names not in the budget

    // JUCE keeps identifiers in one sorted array and inserts each new one in its place, moving
    // every one that sorts after it: many new names would cost the square of their number again.
    // Made in sorted order, each lands after the ones made before it, and only the pool's older
    // names after it move; for many names, those no longer in use are cleared out first.
    std::unordered_map<std::string_view, juce::Identifier> makeIdentifiers() const
    {
        constexpr size_t manyNames = 1024;
        std::vector<std::string_view> sorted (names.begin(), names.end());
        std::sort (sorted.begin(), sorted.end()); // UTF-8 sorts bytewise in the order of its code points, the pool's order

        if (sorted.size() > manyNames)
            juce::StringPool::getGlobalPool().garbageCollect();

        std::unordered_map<std::string_view, juce::Identifier> identifiers;
        identifiers.reserve (sorted.size());
        for (const auto& name : sorted)
            identifiers.emplace (name, juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())));
        return identifiers;
    }
};

// juce::JSONParser (JUCE 7.0.5) without exceptions, recursing at most maxJsonDepth levels.
class BoundedJsonReader
{
public:
    BoundedJsonReader (Position text, JsonNameBudget* budgetToUse, int keptDepthToUse, JsonArrayLayout* layoutToUse = nullptr)
        : start (text), current (text), pendingMembers (budgetToUse), budget (budgetToUse), keptDepth (keptDepthToUse), layout (layoutToUse)
    {}

    juce::Result read (juce::var& result)
    {
        if (readObjectOrArray (result))
        {
            pendingMembers.moveIntoObjects();
            if (budget != nullptr)
                pendingMembers.addNamesTo (*budget);
            return juce::Result::ok();
        }
        if (nestedTooDeeply)
            return juce::Result::fail (jsonNestedTooDeeplyMessage);
        if (tooManyNames)
            return juce::Result::fail (budget != nullptr && budget->size() > 0 ? jsonTooManyNamesTogetherMessage : jsonTooManyNamesMessage);
        return juce::Result::fail (describeError());
    }

private:
    Position start, current;
    PendingMembers pendingMembers;
    JsonNameBudget* budget = nullptr;
    int keptDepth; // objects and lists deeper than this are read through but not built
    JsonArrayLayout* layout = nullptr; // where the top-level array's elements lie, when asked for
    juce::String errorMessage;
    Position errorLocation { start };
    bool nestedTooDeeply = false, tooManyNames = false;

    size_t offsetOf (Position location) const { return (size_t) (location.getAddress() - start.getAddress()); }

    bool fail (const char* message, Position location)
    {
        errorMessage = message;
        errorLocation = location;
        return false;
    }

    juce::String describeError() const
    {
        int line = 1, column = 1;
        for (auto i = start; i.getAddress() < errorLocation.getAddress() && ! i.isEmpty();)
        {
            ++column;
            if (i.getAndAdvance() == '\n')
            {
                column = 1;
                ++line;
            }
        }
        return juce::String (line) + ":" + juce::String (column) + ": error: " + errorMessage;
    }

    // Never moves past the terminating zero, where JUCE's parser may step one beyond it; its
    // error positions stop at the end all the same.
    juce::juce_wchar readChar() { return current.isEmpty() ? 0 : current.getAndAdvance(); }
    juce::juce_wchar peekChar() const { return *current; }
    bool isEOF() const { return current.isEmpty(); }

    bool matchIf (char c)
    {
        if (peekChar() != (juce::juce_wchar) c)
            return false;
        current.getAndAdvance();
        return true;
    }

    bool matchString (const char* text)
    {
        while (*text != 0)
            if (! matchIf (*text++))
                return false;
        return true;
    }

    void skipWhitespace()
    {
        while (! current.isEmpty() && isWhitespace (*current))
            current.getAndAdvance();
    }

    bool enter (int depth)
    {
        if (depth <= maxJsonDepth)
            return true;
        nestedTooDeeply = true;
        return false;
    }

    bool readObjectOrArray (juce::var& result)
    {
        skipWhitespace();

        if (matchIf ('{'))
            return readObject (result, 1);
        if (matchIf ('['))
        {
            if (layout != nullptr)
                layout->open = offsetOf (current) - 1;
            return readArray (result, 1);
        }

        if (! isEOF())
            return fail ("Expected '{' or '['", current);

        result = juce::var();
        return true;
    }

    // The four hexadecimal digits of a \u escape.
    bool readHexUnit (juce::uint32& unit)
    {
        unit = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (readChar());
            if (digit < 0)
                return false;
            unit = (unit << 4) + (juce::uint32) digit;
        }
        return true;
    }

    // JUCE keeps each half of a character beyond U+FFFF written as two \u escapes as a character
    // of its own, which no UTF-8 text can hold: every later step turned the two halves into
    // replacement characters, and an XML writer into references that no reader takes back. A
    // high half followed by the escape of a low half is their character; a half on its own is
    // U+FFFD. A malformed escape after a high half is left to be read (and refused) next.
    juce::juce_wchar characterOfEscape (juce::uint32 unit)
    {
        if (! isSurrogate (unit))
            return (juce::juce_wchar) unit;

        if (isHighSurrogate (unit))
        {
            const auto afterHigh = current;
            juce::uint32 low = 0;
            if (matchIf ('\\') && matchIf ('u') && readHexUnit (low) && isLowSurrogate (low))
                return joinSurrogates (unit, low);
            current = afterHigh;
        }
        return replacementCharacter;
    }

    // The text is built only when `result` is given.
    // The end of the run of plain ASCII characters from `p`: up to what can end the text, start an
    // escape or start a longer character.
    static char* endOfPlainRun (char* p, juce::juce_wchar quote)
    {
        while ((unsigned char) *p < 0x80 && *p != (char) quote && *p != '\\' && *p != 0)
            ++p;
        return p;
    }

    bool readString (juce::juce_wchar quote, juce::String* result)
    {
        // Most kept texts (step rows, names, keys) are plain ASCII up to their closing quote:
        // they are taken whole, without a buffer built one character at a time.
        if (result != nullptr)
        {
            auto* begin = current.getAddress();
            auto* p = endOfPlainRun (begin, quote);
            if (*p == (char) quote)
            {
                *result = {};
                result->appendCharPointer (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (p));
                current = Position (p + 1);
                return true;
            }
        }

        juce::MemoryOutputStream buffer (result != nullptr ? 256 : 0);

        for (;;)
        {
            // A text read through skips its plain ASCII characters at once, up to what can end it,
            // start an escape or start a longer character (read below, as malformed bytes decode
            // to characters that matter).
            if (result == nullptr)
                current = Position (endOfPlainRun (current.getAddress(), quote));

            const auto characterLocation = current;
            auto c = readChar();

            if (c == quote)
                break;

            if (c == '\\')
            {
                const auto escapeLocation = current;
                c = readChar();

                switch (c)
                {
                case 'a':
                    c = '\a';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;

                case 'u':
                {
                    juce::uint32 unit = 0;
                    if (! readHexUnit (unit))
                        return fail ("Syntax error in unicode escape sequence", escapeLocation);
                    c = characterOfEscape (unit);
                    // No text of this system holds the character that ends a C string; JUCE
                    // reported it as the end of the text.
                    if (c == 0)
                        return fail (jsonNulCharacterMessage, characterLocation);
                    break;
                }

                // '"', '\'', '\\', '/' and every other character stand for themselves.
                default:
                    break;
                }
            }
            else if (isSurrogate ((juce::uint32) c))
            {
                // Halves held in the text itself (a string built from CESU-8 bytes) are read alike.
                c = isHighSurrogate ((juce::uint32) c) && isLowSurrogate ((juce::uint32) peekChar())
                    ? joinSurrogates ((juce::uint32) c, (juce::uint32) readChar())
                    : replacementCharacter;
            }

            if (c == 0)
                return fail ("Unexpected EOF in string constant", current);

            if (result != nullptr)
                buffer.appendUTF8Char (c);
        }

        if (result != nullptr)
            *result = buffer.toUTF8();
        return true;
    }

    bool readStringValue (juce::juce_wchar quote, juce::var& result, bool keep)
    {
        juce::String text;
        if (! readString (quote, keep ? &text : nullptr))
            return false;
        result = text;
        return true;
    }

    // A value inside a container `depth` levels deep.
    bool readAny (juce::var& result, int depth)
    {
        skipWhitespace();
        const auto originalLocation = current;

        switch (readChar())
        {
        case '{':
            return readObject (result, depth + 1);
        case '[':
            return readArray (result, depth + 1);
        case '"':
            return readStringValue ('"', result, depth <= keptDepth);
        case '\'':
            return readStringValue ('\'', result, depth <= keptDepth);

        case '-':
            skipWhitespace();
            if (! current.isDigit())
                return fail ("Syntax error in number", current);
            return readNumber (true, result);

        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            current = originalLocation;
            return readNumber (false, result);

        case 't':
            if (matchString ("rue"))
            {
                result = true;
                return true;
            }
            break;

        case 'f':
            if (matchString ("alse"))
            {
                result = false;
                return true;
            }
            break;

        case 'n':
            if (matchString ("ull"))
            {
                result = juce::var();
                return true;
            }
            break;

        default:
            break;
        }

        return fail ("Syntax error", originalLocation);
    }

    // Starts at a digit. Integers below 2^31 in magnitude read as int, larger ones as int64, and
    // those beyond the int64 range as double; a fraction or exponent gives a double.
    bool readNumber (bool isNegative, juce::var& result)
    {
        const auto originalLocation = current;
        constexpr auto largestMagnitude = (juce::uint64) std::numeric_limits<juce::int64>::max() + 1;
        juce::uint64 magnitude = 0;
        bool fitsInInt64 = true;

        for (;;)
        {
            const auto lastLocation = current;
            const auto c = readChar();
            const auto digit = (int) c - '0';

            if (juce::isPositiveAndBelow (digit, 10))
            {
                if (fitsInInt64 && magnitude <= (largestMagnitude - (juce::uint64) digit) / 10)
                    magnitude = magnitude * 10 + (juce::uint64) digit;
                else
                    fitsInInt64 = false;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                current = originalLocation;
                const auto value = readDoubleValue (current);
                result = isNegative ? -value : value;
                return true;
            }

            if (isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                current = lastLocation;
                break;
            }

            return fail ("Syntax error in number", lastLocation);
        }

        if (! fitsInInt64 || magnitude > (isNegative ? largestMagnitude : largestMagnitude - 1))
        {
            auto digits = originalLocation;
            const auto value = readDoubleValue (digits);
            result = isNegative ? -value : value;
            return true;
        }

        // 2^63 is left only when negative: the lowest int64.
        const auto value = magnitude == largestMagnitude ? std::numeric_limits<juce::int64>::min()
                                                         : (isNegative ? -(juce::int64) magnitude : (juce::int64) magnitude);
        if ((magnitude >> 31) != 0)
            result = value;
        else
            result = (int) value;
        return true;
    }

    bool readObject (juce::var& result, int depth)
    {
        if (! enter (depth))
            return false;

        const bool keep = depth <= keptDepth;
        auto* object = keep ? new juce::DynamicObject() : nullptr;
        result = keep ? juce::var (object) : juce::var();
        const auto objectNumber = keep ? pendingMembers.addObject (*object) : 0;
        const auto startOfObject = current;

        for (;;)
        {
            skipWhitespace();
            auto errorAt = current;
            const auto c = readChar();

            if (c == '}')
                break;
            if (c == 0)
                return fail ("Unexpected EOF in object declaration", startOfObject);
            if (c != '"')
                return fail ("Expected a property name in double-quotes", errorAt);

            errorAt = current;
            juce::String name;
            if (! readString ('"', &name))
                return false;
            if (name.isEmpty())
                return fail ("Invalid property name", errorAt);

            skipWhitespace();
            errorAt = current;
            if (readChar() != ':')
                return fail ("Expected ':'", errorAt);

            juce::var value;
            if (! readAny (value, depth))
                return false;
            if (! (keep ? pendingMembers.addMember (objectNumber, std::move (name), std::move (value))
                        : pendingMembers.countName (std::move (name))))
            {
                tooManyNames = true;
                return false;
            }

            skipWhitespace();
            if (matchIf (','))
                continue;
            if (matchIf ('}'))
                break;

            return fail ("Expected ',' or '}'", current);
        }

        return true;
    }

    bool readArray (juce::var& result, int depth)
    {
        if (! enter (depth))
            return false;

        const bool keep = depth <= keptDepth;
        result = keep ? juce::var (juce::Array<juce::var>()) : juce::var();
        auto* elements = result.getArray();
        const auto startOfArray = current;
        auto* spans = depth == 1 && layout != nullptr ? &layout->elements : nullptr;

        for (;;)
        {
            skipWhitespace();

            if (matchIf (']'))
                break;
            if (isEOF())
                return fail ("Unexpected EOF in array declaration", startOfArray);

            const auto startOfValue = offsetOf (current);
            juce::var value;
            if (! readAny (value, depth))
                return false;
            if (elements != nullptr)
                elements->add (std::move (value));
            if (spans != nullptr)
                spans->push_back ({ startOfValue, offsetOf (current) });

            skipWhitespace();
            if (matchIf (','))
                continue;
            if (matchIf (']'))
                break;

            return fail ("Expected ',' or ']'", current);
        }

        if (spans != nullptr)
            layout->close = offsetOf (current) - 1;
        return true;
    }
};
} // namespace

namespace
{
juce::Result parseWithBudget (const juce::String& text, juce::var& result, JsonNameBudget* budget, int keptDepth = maxJsonDepth,
                              JsonArrayLayout* layout = nullptr)
{
    result = juce::var();
    if (layout != nullptr)
        *layout = {};
    if (text.trim().isEmpty())
        return juce::Result::fail ("JSON text is empty");

    juce::var parsed;
    const auto outcome = BoundedJsonReader (text.getCharPointer(), budget, keptDepth, layout).read (parsed);
    if (outcome.wasOk())
        result = std::move (parsed);
    if (layout != nullptr && ! result.isArray())
        *layout = {};
    return outcome;
}
} // namespace

juce::Result parseJsonSafely (const juce::String& text, juce::var& result) { return parseWithBudget (text, result, nullptr); }

juce::Result parseJsonSafely (const juce::String& text, juce::var& result, JsonNameBudget& budget)
{
    return parseWithBudget (text, result, &budget);
}

juce::Result parseJsonSafely (const juce::String& text, juce::var& result, JsonArrayLayout& layout)
{
    return parseWithBudget (text, result, nullptr, maxJsonDepth, &layout);
}

juce::Result parseJsonTopSafely (const juce::String& text, juce::var& result, int keptDepth)
{
    return parseWithBudget (text, result, nullptr, juce::jmax (1, keptDepth));
}

double readDoubleSafely (const juce::String& text)
{
    auto position = text.getCharPointer();
    return readDoubleValue (position);
}

juce::var parseJsonSafely (const juce::String& text)
{
    juce::var result;
    if (parseJsonSafely (text, result).failed())
        return {};
    return result;
}
} // namespace zavrok
