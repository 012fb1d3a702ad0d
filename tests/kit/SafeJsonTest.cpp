#include "kit/platform/SafeJson.h"
#include "kit/platform/Utf8Text.h"
#include "tests/support/RandomJsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace zavrok;

namespace
{
// Same kind and same value, all the way down: int stays apart from int64 and double, and doubles
// compare bit for bit.
::testing::AssertionResult sameValue (const juce::var& a, const juce::var& b, const juce::String& path = "$")
{
    const auto kind = [] (const juce::var& v) {
        if (v.isVoid())
            return "void";
        if (v.isBool())
            return "bool";
        if (v.isInt())
            return "int";
        if (v.isInt64())
            return "int64";
        if (v.isDouble())
            return "double";
        if (v.isString())
            return "string";
        if (v.isArray())
            return "array";
        if (v.isObject())
            return "object";
        return "other";
    };
    if (std::strcmp (kind (a), kind (b)) != 0)
        return ::testing::AssertionFailure() << path << ": " << kind (a) << " against " << kind (b);

    if (a.isDouble())
    {
        const double x = a, y = b;
        if (std::memcmp (&x, &y, sizeof (double)) != 0)
            return ::testing::AssertionFailure() << path << ": " << x << " against " << y;
        return ::testing::AssertionSuccess();
    }
    if (const auto* elements = a.getArray())
    {
        const auto& others = *b.getArray();
        if (elements->size() != others.size())
            return ::testing::AssertionFailure() << path << ": " << elements->size() << " elements against " << others.size();
        for (int i = 0; i < elements->size(); ++i)
            if (auto same = sameValue (elements->getReference (i), others.getReference (i), path + "[" + juce::String (i) + "]"); ! same)
                return same;
        return ::testing::AssertionSuccess();
    }
    if (auto* object = a.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        const auto& others = b.getDynamicObject()->getProperties();
        if (properties.size() != others.size())
            return ::testing::AssertionFailure() << path << ": " << properties.size() << " members against " << others.size();
        for (int i = 0; i < properties.size(); ++i)
        {
            const auto name = properties.getName (i).toString();
            if (name != others.getName (i).toString())
                return ::testing::AssertionFailure() << path << ": member " << name << " against " << others.getName (i).toString();
            if (auto same = sameValue (properties.getValueAt (i), others.getValueAt (i), path + "." + name); ! same)
                return same;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.isBool() || a.isInt() || a.isInt64() || a.isString())
        if (a.toString() != b.toString())
            return ::testing::AssertionFailure() << path << ": " << a.toString() << " against " << b.toString();
    return ::testing::AssertionSuccess();
}

// JUCE's value with the two UTF-16 halves of each character beyond U+FFFF, which JUCE keeps as
// two characters, joined into the character (in strings and member names), as this reader reads them.
juce::var withHalvesJoined (const juce::var& value)
{
    if (value.isString())
        return joinSurrogatePairs (value.toString());
    if (const auto* elements = value.getArray())
    {
        juce::Array<juce::var> joined;
        for (const auto& element : *elements)
            joined.add (withHalvesJoined (element));
        return joined;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto* joined = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            joined->setProperty (joinSurrogatePairs (property.name.toString()), withHalvesJoined (property.value));
        return juce::var (joined);
    }
    return value;
}

// The value with every object and list inside its root as void: what parseJsonTopSafely keeps
// of it with a kept depth of 1.
juce::var topOf (const juce::var& value)
{
    const auto shallow = [] (const juce::var& inner) { return inner.isObject() || inner.isArray() ? juce::var() : inner; };
    if (const auto* elements = value.getArray())
    {
        juce::Array<juce::var> top;
        for (const auto& element : *elements)
            top.add (shallow (element));
        return top;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto* top = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            top->setProperty (property.name, shallow (property.value));
        return juce::var (top);
    }
    return value;
}

// The reader of a text's top fails where the whole reader fails, with the same text, and keeps
// what the whole reader reads near the root.
void expectTopAsWhole (const juce::String& text)
{
    juce::var whole, top (1);
    const auto wholeResult = parseJsonSafely (text, whole);
    EXPECT_EQ (parseJsonTopSafely (text, top, 1).getErrorMessage(), wholeResult.getErrorMessage()) << "its top: " << text;
    EXPECT_TRUE (sameValue (top, topOf (whole))) << "its top: " << text;
}

// Parses with both readers and expects the same outcome, the same failure text and the same value
// (but for the halves of characters beyond U+FFFF, which this reader joins). The reader of the
// text's top agrees with the whole reader.
void expectSameAsJuce (const juce::String& text)
{
    expectTopAsWhole (text);
    juce::var ours, theirs;
    const auto ourResult = parseJsonSafely (text, ours);
    const auto theirResult = juce::JSON::parse (text, theirs);

    EXPECT_EQ (ourResult.getErrorMessage(), theirResult.getErrorMessage()) << text;
    if (theirResult.failed())
        return;
    EXPECT_EQ (juce::JSON::toString (ours), juce::JSON::toString (theirs)) << text;
    EXPECT_TRUE (sameValue (ours, withHalvesJoined (theirs))) << text;
}

juce::String nested (const char* open, int depth, const char* inner, const char* close)
{
    return juce::String::repeatedString (open, depth) + inner + juce::String::repeatedString (close, depth);
}

} // namespace

TEST (SafeJson, RefusesNestingBeyondTheLimitWithoutCrashing)
{
    for (const char* open : { "[", "{\"a\":" })
    {
        const auto deep = juce::String::repeatedString (open, 1000000);
        juce::var result (42);
        EXPECT_TRUE (parseJsonSafely (deep, result).failed());
        EXPECT_TRUE (result.isVoid());
    }

    const auto atLimit = juce::String::repeatedString ("[", maxJsonDepth) + juce::String::repeatedString ("]", maxJsonDepth);
    juce::var result;
    EXPECT_TRUE (parseJsonSafely (atLimit, result).wasOk());
    EXPECT_TRUE (result.isArray());

    const auto overLimit = "[" + atLimit + "]";
    EXPECT_TRUE (parseJsonSafely (overLimit).isVoid());
}

TEST (SafeJson, NestingAtAndAboveTheLimitOfBothKinds)
{
    const struct
    {
        const char* what;
        juce::String text;
        bool accepted;
    } cases[] = {
        { "arrays at the limit", nested ("[", maxJsonDepth, "1", "]"), true },
        { "objects at the limit", nested ("{\"a\":", maxJsonDepth - 1, "{}", "}"), true },
        { "mixed at the limit", nested ("[{\"a\":", maxJsonDepth / 2, "0", "}]"), true },
        { "arrays one above", nested ("[", maxJsonDepth + 1, "1", "]"), false },
        { "objects one above", nested ("{\"a\":", maxJsonDepth, "{}", "}"), false },
        { "mixed one above", "[" + nested ("[{\"a\":", maxJsonDepth / 2, "0", "}]") + "]", false },
        { "100000 arrays", nested ("[", 100000, "", "]"), false },
        { "100000 objects", nested ("{\"a\":", 100000, "1", "}"), false },
        { "100000 unclosed arrays", juce::String::repeatedString ("[", 100000), false },
    };

    for (const auto& c : cases)
    {
        juce::var result (1);
        const auto parsed = parseJsonSafely (c.text, result);
        EXPECT_EQ (parsed.wasOk(), c.accepted) << c.what;
        if (c.accepted)
            EXPECT_TRUE (result.isArray() || result.isObject()) << c.what;
        else
        {
            EXPECT_EQ (parsed.getErrorMessage(), jsonNestedTooDeeplyMessage) << c.what;
            EXPECT_TRUE (result.isVoid()) << c.what;
        }
    }
}

TEST (SafeJson, BracketsInsideStringsDoNotCount)
{
    const auto escaped = parseJsonSafely (R"({"a":"[[[[{{{{ \" [[[["})");
    EXPECT_EQ (escaped["a"].toString(), "[[[[{{{{ \" [[[[");

    for (const char* quote : { "\"", "'" })
    {
        const auto text = "{\"s\":" + juce::String (quote) + juce::String::repeatedString ("[", 5000) + quote + "}";
        EXPECT_EQ (parseJsonSafely (text)["s"].toString().length(), 5000) << quote;
    }
}

// Texts made to slip deep nesting past a guard that reads strings or numbers differently from
// the parser. Each is refused, as too deep or as what it is, and none overflows the stack.
TEST (SafeJson, HostileTextsFailCleanly)
{
    const auto deep = juce::String::repeatedString ("[", 100000);
    const auto deepPairs = juce::String::repeatedString ("[-],", 100000);

    const struct
    {
        const char* what;
        juce::String text;
        juce::String message;
    } cases[] = {
        { "a single-quoted double quote", "['\"', " + deep, jsonNestedTooDeeplyMessage },
        { "a double-quoted single quote", "[\"'\", " + deep, jsonNestedTooDeeplyMessage },
        { "an escaped quote of each kind", R"(['\'"', "\"'", )" + deep, jsonNestedTooDeeplyMessage },
        { "a stray double quote in a single-quoted value", "{\"a\":'\"[', \"b\":" + deep, jsonNestedTooDeeplyMessage },
        { "an unterminated single-quoted string", "{\"a\":'" + deep, "1:100007: error: Unexpected EOF in string constant" },
        { "a minus before a double quote", "[-\",[[[[" + deep, "1:3: error: Syntax error in number" },
        { "a minus before a single quote", "[-'," + deep, "1:3: error: Syntax error in number" },
        { "a minus before white space and a quote", "[- \"," + deep, "1:4: error: Syntax error in number" },
        { "minus signs closing arrays", "[" + deepPairs + "]", "1:4: error: Syntax error in number" },
        { "nested minus signs", "[[-],[-],[-]," + deep, "1:4: error: Syntax error in number" },
        { "a minus at the end", "[-", "1:3: error: Syntax error in number" },
        { "a minus before a letter", "{\"a\":-x}", "1:7: error: Syntax error in number" },
        { "a byte-order mark", juce::String::charToString (0xfeff) + "{\"a\":1}", "1:1: error: Expected '{' or '['" },
        { "a replacement character", juce::String::charToString (0xfffd) + "[1]", "1:1: error: Expected '{' or '['" },
        { "a replacement character as a value", "[" + juce::String::charToString (0xfffd) + "]", "1:2: error: Syntax error" },
    };

    for (const auto& c : cases)
    {
        juce::var result (1);
        EXPECT_EQ (parseJsonSafely (c.text, result).getErrorMessage(), c.message) << c.what;
        EXPECT_TRUE (result.isVoid()) << c.what;
        expectTopAsWhole (c.text);
    }
}

TEST (SafeJson, TextsThatCarryAByteOrderMarkOrReplacementCharactersInside)
{
    const auto bom = juce::String::charToString (0xfeff), replacement = juce::String::charToString (0xfffd);
    EXPECT_EQ (parseJsonSafely ("{\"a\":\"" + bom + "\"}")["a"].toString(), bom);
    EXPECT_EQ (parseJsonSafely ("{\"" + replacement + "\":'" + replacement + "'}")[juce::Identifier (replacement)].toString(), replacement);
    EXPECT_TRUE (parseJsonSafely ("{\"a\":1}").isObject()) << "without the mark";
}

// Numbers beyond what JUCE's reader handles without overflowing read as numbers out of any
// range a caller checks: doubles, infinite where the exponent is huge.
TEST (SafeJson, NumbersAreWellDefinedAtEveryMagnitude)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
    constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

    const struct
    {
        juce::String text;
        juce::var expected;
    } cases[] = {
        { "2147483647", 2147483647 },
        { "-2147483647", -2147483647 },
        { "2147483648", (juce::int64) 2147483648LL },
        { "-2147483648", (juce::int64) -2147483648LL },
        { "9223372036854775807", int64Max },
        { "-9223372036854775807", -int64Max },
        { "-9223372036854775808", int64Min },
        { "9223372036854775808", 9223372036854775808.0 },
        { "-9223372036854775809", -9223372036854775808.0 },
        { "18446744073709551616", 18446744073709551616.0 },
        { "99999999999999999999999", 1.0e23 },
        { "1" + juce::String::repeatedString ("0", 400), infinity },
        { "-1" + juce::String::repeatedString ("0", 5000), -infinity },
        { "1" + juce::String::repeatedString ("0", 5000) + ".5", infinity },
        { "1E4001111111", infinity },
        { "1e99999999999999999999999999", infinity },
        { "-1e+4001111111", -infinity },
        { "1E-4001111111", 0.0 },
        { "0.5e-99999999999999999999999999", 0.0 },
        { "1" + juce::String::repeatedString ("0", 4000) + "e-4000", 1.0 },
        { "- 5", -5 },
        { "-\n\t7.5", -7.5 },
        { "0036", 36 },
        { "1e308", 1.0e308 },
        { "2e308", infinity },
        { "4.9e-324", 0.0 }, // JUCE reads exponents below -308 as zero
        { "2.2250738585072014e-308", 2.2250738585072014e-308 },
    };

    for (const auto& c : cases)
    {
        const auto text = "{\"n\":" + c.text + "}";
        juce::var result;
        ASSERT_TRUE (parseJsonSafely (text, result).wasOk()) << text;
        EXPECT_TRUE (sameValue (result["n"], c.expected)) << c.text.substring (0, 40);
    }
}

TEST (SafeJson, MalformedTextFailsCleanly)
{
    for (const char* text : { "", "{", "{\"a\":}", "[1,,2]", "\"unterminated", "}}}}]]]" })
    {
        juce::var result (1);
        const auto parsed = parseJsonSafely (text, result);
        EXPECT_TRUE (parsed.failed()) << "[" << text << "] " << result.toString();
        EXPECT_TRUE (result.isVoid()) << text;
    }
    EXPECT_EQ (parseJsonSafely (" \n\t ").isVoid(), true);
    juce::var result;
    EXPECT_EQ (parseJsonSafely (" \r\n", result).getErrorMessage(), "JSON text is empty");
}

// Wherever JUCE's parser is safe, the two readers agree on success, failure text and value.
TEST (SafeJson, ReadsWhatJuceReadsTheWayJuceReadsIt)
{
    const char* const texts[] = {
        // Accepted.
        "{}",
        "[]",
        " \r\n\t[ 1 , 2 ,3 ]",
        "[1] trailing text",
        "{\"a\":1} ]]]]",
        "[1,]",
        "{\"a\":1,}",
        "[[],[[]],{}]",
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"b":1},"a":[1]})",
        R"({"a":[1],"a":[1]})",
        R"(['single', "double", 'it"s', "it's"])",
        R"(["\a\b\f\n\r\t\/\\\"\'\x\0\q \u00e9\u266A\u0041"])",
        "[\"raw\ttab and\nnewline\"]",
        R"({"\u00e9t\u00e9":"summer","key with spaces":" padded ","ключ":"значение"})",
        "[0, -0, 00, 0123, -0.0, 1.5, 1., 1.e3, 1e5, 1E+5, 1e-5, 2.5e300, 1.7976931348623157e308, 4.9e-324]",
        "[2147483647, 2147483648, -2147483648, -2147483649, 9223372036854775807, -9223372036854775807]",
        "[1234567890123456789.5, 0.000000000000000000000001234, 0.12345678901234567890123, 3.14159265358979323846264338327950288]",
        "[0.1, 0.2, 0.30000000000000004, 1e-7, 123456.789e-3, 5e-324, 2.2250738585072014e-308]",
        "[9007199254740993.001, 9007199254740993.0000000001, 9007199254740993000.1e-3]", // digits beyond the 18th are dropped
        "[- 5, -\n7, - 1.5]",
        "[true,false,null, true ,\tnull\n]",
        "{\"nested\":[{\"x\":[[{\"y\":{\"z\":[]}}]]}]}",
        "{ \"a\" : 1 , \"b\" :[ ] ,\"c\":{ } }",
        // Refused.
        "{",
        "[",
        "{\"a\"}",
        "{\"a\":}",
        "{'a':1}",
        "{a:1}",
        "{\"\":1}",
        "[1,,2]",
        "[1 2]",
        "{\"a\":1 \"b\":2}",
        "\"text\"",
        "123",
        "true",
        "[tru]",
        "[nul]",
        "[fals]",
        "[True]",
        "[1x]",
        "[1.5x]",
        "[1e]",
        "[1e+]",
        "[1.2.3]",
        "[0x10]",
        "[+1]",
        "[.5]",
        "[\"\\u12G4\"]",
        "[\"\\u12",
        "[\"abc",
        "[\"abc\\",
        "{\"a\":1",
        "{\"a\":1,",
        "[1,",
        "{\"a\"",
        "{\"a\" 1}",
        "{,}",
        "[,1]",
        "[\n1,\n  x]",
        "{\"a\":\n\n  [1,2}",
        "[\"\\u00e9\", \u00e9]",
        "{\"a\":1}}",
    };

    for (const char* text : texts)
        expectSameAsJuce (juce::String::fromUTF8 (text));
}

// JUCE keeps the two \u escapes of a character beyond U+FFFF as two characters, one per UTF-16
// half, which no UTF-8 text can hold. Here they read as the character, a half alone as U+FFFD, and
// a malformed escape after a half fails as JUCE fails on it.
TEST (SafeJson, CharactersBeyondTheBasicPlaneReadWhole)
{
    const juce::String drum (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81")), grin (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80"));
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
    const struct
    {
        juce::String text, expected;
    } cases[] = {
        { R"(["\uD83E\uDD41"])", drum },
        { R"(["Groove \ud83e\udd41"])", "Groove " + drum },
        { R"(['a\uD83D\uDE00b'])", "a" + grin + "b" },
        { R"(["\uDBFF\uDFFF\uD800\uDC00"])", juce::String::charToString (0x10ffff) + juce::String::charToString (0x10000) },
        { R"(["\uD83D"])", replacement },
        { R"(["\uDE00"])", replacement },
        { R"(["\uDE00\uD83D"])", replacement + replacement },
        { R"(["\uD83D\uD83D\uDE00"])", replacement + grin },
        { R"(["\uD83Dx\uDE00"])", replacement + "x" + replacement },
        { R"(["\uD83D\u0041"])", replacement + "A" },
        { R"(["\uD83D\n"])", replacement + "\n" },
        { R"(["\uD83D\\uDE00"])", replacement + "\\uDE00" },
        { R"(["\uD83D"])" + juce::String (drum), replacement },
        { "[\"" + drum + "\"]", drum },
        // Halves held in the text itself, as a string made from CESU-8 bytes holds them.
        { juce::String (juce::CharPointer_UTF8 ("[\"\xed\xa0\xbd\xed\xb8\x80 \xed\xa0\xbd\"]")), grin + " " + replacement },
    };
    for (const auto& c : cases)
    {
        juce::var value;
        ASSERT_TRUE (parseJsonSafely (c.text, value).wasOk()) << c.text;
        EXPECT_EQ (value[0].toString(), c.expected) << c.text;
        EXPECT_EQ (parseJsonSafely (juce::JSON::toString (value))[0].toString(), c.expected) << "written and read again: " << c.text;
    }

    juce::var object;
    ASSERT_TRUE (parseJsonSafely (R"({"\uD83E\uDD41": "\uD83E\uDD41"})", object).wasOk());
    ASSERT_NE (object.getDynamicObject(), nullptr);
    EXPECT_EQ (object.getDynamicObject()->getProperties().getName (0).toString(), drum) << "a member's name";

    for (const char* text : { R"(["\uD83D\u12G4"])", R"(["\uD83D\u12)", R"(["\uD83D\)", R"(["\uD83D)" })
    {
        juce::var ours, theirs;
        EXPECT_EQ (parseJsonSafely (text, ours).getErrorMessage(), juce::JSON::parse (text, theirs).getErrorMessage()) << text;
        EXPECT_TRUE (ours.isVoid());
    }
}

// The reader of a text's top builds the levels it keeps and no more, but reads the rest as the
// whole reader does: a string read through ends where the whole reader ends it, also where
// malformed bytes (which a text made without a check may hold) decode as characters that end it.
TEST (SafeJson, ReadingOnlyTheTopBuildsTheKeptLevelsAndChecksTheRest)
{
    juce::var top;
    ASSERT_TRUE (parseJsonTopSafely (R"({"a":1,"b":{"c":"d"},"e":["f"],"g":"h","a":2})", top, 1).wasOk());
    EXPECT_EQ (juce::JSON::toString (top, true), R"({"a": 2, "b": null, "e": null, "g": "h"})");
    ASSERT_TRUE (parseJsonTopSafely (R"([{"c":"d","x":[1]},2])", top, 2).wasOk());
    EXPECT_EQ (juce::JSON::toString (top, true), R"([{"c": "d", "x": null}, 2])");
    ASSERT_TRUE (parseJsonTopSafely (R"({"a":{"b":{"c":1}}})", top, 0).wasOk());
    EXPECT_EQ (juce::JSON::toString (top, true), R"({"a": null})") << "the root is always kept";

    for (const char* raw : { "[[\"a\x80\" , 1]]", "{\"a\":[\"x\xc0\"]}", "[[\"\xe2\x82\"]]", "[[\"\xe2\x82\xac\\\"\"]]", "[{\"\x80\":1}]",
                             "[[\"caf\xc3\xa9\", \"\\u00e9\\uD83D\\uDE00\"]]" })
    {
        SCOPED_TRACE (raw);
        expectTopAsWhole (juce::String (juce::CharPointer_UTF8 (raw)));
    }
}

// The layout of a top-level array names each element's bytes in the text's UTF-8 form, whatever the
// element holds (brackets and commas in strings, nested lists, characters of several bytes), and
// nothing for a text that is no readable array.
TEST (SafeJson, TheLayoutOfATopLevelArrayNamesEachElementsBytes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> elements; // empty with hasArray false: no layout
        bool hasArray = true;
    };
    const Case cases[] = {
        { R"([1, "a,]", [2,[3]] ,{"k":[4],"l":"}"}])", { "1", R"("a,]")", "[2,[3]]", R"({"k":[4],"l":"}"})" } },
        { "  \r\n[ - 5 ,true,\tnull]  trailing", { "- 5", "true", "null" } },
        { "[\"caf\xc3\xa9\\ud83d\\ude00\", 1.5e3, 'x\\'y', -0]", { "\"caf\xc3\xa9\\ud83d\\ude00\"", "1.5e3", "'x\\'y'", "-0" } },
        { "[1,]", { "1" } },
        { "[ ]", {} },
        { R"({"a":[1]})", {}, false },
        { "[1,", {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String (juce::CharPointer_UTF8 (c.text));
        const std::string bytes (text.toRawUTF8());
        juce::var value;
        JsonArrayLayout layout;
        layout.elements.push_back ({ 1, 2 }); // replaced
        parseJsonSafely (text, value, layout);
        std::vector<std::string> elements;
        for (const auto& span : layout.elements)
            elements.push_back (bytes.substr (span.start, span.end - span.start));
        EXPECT_EQ (elements, c.elements);
        if (c.hasArray)
        {
            EXPECT_EQ (bytes[layout.open], '[');
            EXPECT_EQ (bytes[layout.close], ']');
            EXPECT_EQ (bytes.find ('['), layout.open);
            ASSERT_TRUE (value.isArray());
            EXPECT_EQ (value.size(), (int) c.elements.size());
        }
    }
}

// No text of this system can hold a NUL character, and JUCE reported one written as "\u0000" as
// the end of the text. It is named, at its backslash, in a value or a name, near the root or deep
// inside, by the whole reader and by the reader of the top alike.
TEST (SafeJson, AnEscapedNulCharacterIsNamedWhereItStands)
{
    const std::pair<const char*, const char*> cases[] = {
        { R"({"name": "a\u0000b"})", "1:12" },
        { R"({"a\u0000": 1})", "1:4" },
        { R"(['\u0000'])", "1:3" },
        { R"(["\uD83D\u0000"])", "1:9" },
        { "{\"a\":\n  {\"b\": [\"x\", \"\\u0000\"]}}", "2:16" },
    };
    for (const auto& [text, position] : cases)
    {
        const auto expected = juce::String (position) + ": error: " + jsonNulCharacterMessage;
        juce::var result (1);
        EXPECT_EQ (parseJsonSafely (text, result).getErrorMessage(), expected) << text;
        EXPECT_TRUE (result.isVoid());
        EXPECT_EQ (parseJsonTopSafely (text, result, 1).getErrorMessage(), expected) << text;
    }
    EXPECT_EQ (parseJsonSafely (R"(["a\u0001"])")[0].toString(), "a" + juce::String::charToString (1)) << "the next character reads";
}

// Objects are built without JUCE's search per member; the members, their order and the value a
// repeated name ends with must stay what juce::JSON::parse gives, also where JUCE keeps the first
// of two values it takes as equal (same type, doubles within an epsilon).
TEST (SafeJson, RepeatedNamesAndMemberOrderAreJucesInSmallAndLargeObjects)
{
    const char* const texts[] = {
        R"({"b":1,"a":2,"b":3,"c":4,"a":5})",
        R"({"a":1,"a":1.0,"a":1})",
        R"({"a":0.0,"a":-0.0})",
        R"({"a":1e-20,"a":2e-20,"b":1e-20,"b":1})",
        R"({"a":"x","a":"x","a":"y"})",
        R"({"a":true,"a":1,"a":false})",
        R"({"a":null,"a":[],"a":null})",
        R"({"a":{"x":1},"a":{"x":1}})",
        R"({"a":[1,2],"a":[1,2.0]})",
        R"({"a":2147483648,"a":2147483648.0})",
        R"({"é":1,"é":2,"é":3})",
        R"({"k":{"z":1,"y":2,"z":3},"k":{"y":4}})",
    };
    for (const char* text : texts)
        expectSameAsJuce (juce::String::fromUTF8 (text));

    // Objects of up to a few hundred members, names drawn from a small set so that many repeat.
    juce::Random random (20261214);
    const char* const kinds[] = { "1", "1.0", "-0.0", "\"x\"", "true", "null", "[1]", "{\"n\":1}", "2e-20", "1e-20" };
    for (int round = 0; round < 60; ++round)
    {
        const int members = random.nextInt (400), names = 1 + random.nextInt (300);
        juce::String text ("{");
        for (int i = 0; i < members; ++i)
            text << (i > 0 ? "," : "") << "\"n" << random.nextInt (names) << "\":" << kinds[random.nextInt ((int) std::size (kinds))];
        expectSameAsJuce (text + "}");
    }
}

// Every different name becomes one of JUCE's identifiers, whose store slows down with each: up to
// the limit a text reads as JUCE reads it, one name more fails as soon as it is read; names that
// repeat count once.
TEST (SafeJson, MemberNamesUpToTheLimitReadAndOneMoreIsRefused)
{
    const auto objectWithNames = [] (int names, int members) {
        juce::MemoryOutputStream text;
        text << "[{";
        for (int i = 0; i < members; ++i)
            text << (i == 0 ? "" : i % 1000 == 0 ? "}, {" : ", ") << "\"n" << (i % names) << "\": " << i;
        text << "}]";
        return text.toString();
    };

    juce::var atTheLimit;
    ASSERT_TRUE (parseJsonSafely (objectWithNames (maxJsonMemberNames, maxJsonMemberNames), atTheLimit).wasOk());
    EXPECT_EQ (atTheLimit.size(), maxJsonMemberNames / 1000);
    expectSameAsJuce (objectWithNames (maxJsonMemberNames, maxJsonMemberNames));
    expectSameAsJuce (objectWithNames (maxJsonMemberNames, 3 * maxJsonMemberNames));
    expectSameAsJuce (objectWithNames (100, 100000));

    for (const int names : { maxJsonMemberNames + 1, 400000 })
    {
        juce::var result;
        const auto outcome = parseJsonSafely (objectWithNames (names, names), result);
        EXPECT_EQ (outcome.getErrorMessage(), jsonTooManyNamesMessage) << names;
        EXPECT_TRUE (result.isVoid());
        EXPECT_EQ (parseJsonTopSafely (objectWithNames (names, names), result, 1).getErrorMessage(), jsonTooManyNamesMessage)
            << "names of objects read through count: " << names;
    }
}

// Texts read with one budget (the payloads of one host state) share the limit: a text whose new
// names would take them beyond it fails, as one text beyond it does, and counts nothing; a name
// counted before counts no more. Each value reads as it reads without a budget.
TEST (SafeJson, TextsReadWithOneBudgetShareTheLimitOfNames)
{
    const auto objectOf = [] (const char* prefix, int first, int count) {
        juce::MemoryOutputStream text;
        text << "{";
        for (int i = 0; i < count; ++i)
            text << (i == 0 ? "" : ", ") << "\"" << prefix << (first + i) << "\": " << i;
        text << "}";
        return text.toString();
    };
    const auto numMembers = [] (const juce::var& value) {
        return value.getDynamicObject() != nullptr ? value.getDynamicObject()->getProperties().size() : -1;
    };

    JsonNameBudget budget;
    juce::var result;

    struct Step
    {
        const char* description;
        juce::String text;
        const char* error; // empty: the text reads
        size_t namesAfter;
    };
    const Step steps[] = {
        { "6000 names", objectOf ("a", 0, 6000), "", 6000 },
        { "the same names again", objectOf ("a", 0, 6000), "", 6000 },
        { "4001 new names", objectOf ("b", 0, 4001), jsonTooManyNamesTogetherMessage, 6000 },
        { "1000 counted and 4000 new names",
          objectOf ("a", 5000, 1000).dropLastCharacters (1) + ", " + objectOf ("b", 0, 4000).substring (1), "", 10000 },
        { "one new name with counted ones", "{\"a1\": 1, \"a2\": [{\"c\": 2}]}", jsonTooManyNamesTogetherMessage, 10000 },
        { "counted names only", objectOf ("b", 100, 50), "", 10000 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.description);
        const auto outcome = parseJsonSafely (step.text, result, budget);
        EXPECT_EQ (outcome.getErrorMessage(), juce::String (step.error));
        EXPECT_EQ (budget.size(), step.namesAfter);
        if (outcome.wasOk())
        {
            juce::var alone;
            ASSERT_TRUE (parseJsonSafely (step.text, alone).wasOk());
            EXPECT_EQ (numMembers (result), numMembers (alone));
            EXPECT_TRUE (result.getDynamicObject()->getProperties() == alone.getDynamicObject()->getProperties());
        }
        else
        {
            EXPECT_TRUE (result.isVoid());
        }
    }

    // Without names counted before, the message is that of a single text; without a budget each
    // text has the whole limit to itself.
    JsonNameBudget fresh;
    EXPECT_EQ (parseJsonSafely (objectOf ("d", 0, maxJsonMemberNames + 1), result, fresh).getErrorMessage(), jsonTooManyNamesMessage);
    EXPECT_EQ (fresh.size(), 0u);
    EXPECT_TRUE (parseJsonSafely (objectOf ("d", 0, maxJsonMemberNames), result).wasOk());
}

TEST (SafeJson, ReadsJucesOwnOutputAsJuceDoes)
{
    juce::Random random (20240611);
    for (int i = 0; i < 500; ++i)
        expectSameAsJuce (juce::JSON::toString (DravoTest::randomJsonValue (random, 0), random.nextBool()));
}

TEST (SafeJson, ReadsNumberTextsAsJuceStringsDo)
{
    for (const char* text : { "",
                              "  12",
                              "-3.5",
                              "+7",
                              "1e5",
                              "1E-3",
                              ".5",
                              "-.5",
                              "-",
                              "+",
                              "nan",
                              "NaN",
                              "-nan",
                              "-inf",
                              "INF",
                              "Infinity",
                              "inx",
                              "0x1F",
                              "12abc",
                              "1e",
                              "1e+",
                              "  -0",
                              "00012.50",
                              "123456789012345678901234567890",
                              "1.7976931348623157e308",
                              "2e308",
                              "4.9e-324",
                              "9007199254740993.001",
                              "\t\n 42 " })
    {
        const double ours = readDoubleSafely (text), theirs = juce::String (text).getDoubleValue();
        if (std::isnan (theirs))
            EXPECT_TRUE (std::isnan (ours)) << text;
        else
            EXPECT_EQ (std::memcmp (&ours, &theirs, sizeof (double)), 0) << text << ": " << ours << " against " << theirs;
    }

    constexpr auto infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ (readDoubleSafely ("1E4001111111"), infinity);
    EXPECT_EQ (readDoubleSafely (" -1e99999999999999999999"), -infinity);
    EXPECT_EQ (readDoubleSafely ("1e-4001111111"), 0.0);
    EXPECT_TRUE (std::signbit (readDoubleSafely ("-1E-4001111111")));
}
