/*
 * Checks the two JSON helpers: the writer and the canonical form. The writer must produce JUCE's
 * multi-line layout with CRLF line ends, match JUCE's output on ordinary values, escape all text
 * to ASCII, and write null for values JSON cannot hold. The canonical form sorts members, turns
 * whole doubles into integers, refuses values that are not JSON, and caps the text at
 * maxTextBytes. Its content revision is a 64-character lowercase hex digest of the canonical text.
 */
#include "kit/mcp/McpCanonicalJson.h"
#include "kit/mcp/McpJsonWriter.h"

#include "tests/kit/McpTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using DravoTest::makeProject;
using zavrok::McpCanonicalJson;
using zavrok::McpJsonWriter;

namespace
{
// An object of a type the canonical form does not know, used to see it refused as unsupported.
struct OtherObject : juce::ReferenceCountedObject
{};
} // namespace

TEST (McpJsonWriter, WritesJuceMultiLineLayoutWithCrLf)
{
    // The int64 value does not fit 32 bits. The golden text checks that it is still written as a
    // whole number.
    juce::Array<juce::var> numbers { 1, 2.5, juce::var ((juce::int64) 5000000000) };
    const auto value = makeProject ({ { "b", "x" },
                                      { "a", juce::var (numbers) },
                                      { "empty", juce::var (juce::Array<juce::var>()) },
                                      { "obj", makeProject ({}) },
                                      { "nested", makeProject ({ { "t", true }, { "n", juce::var() } }) } });

    // An empty array stays on one line as [], but an empty object opens and closes on two lines at
    // its indent.
    const juce::String golden = "{\r\n"
                                "  \"b\": \"x\",\r\n"
                                "  \"a\": [\r\n"
                                "    1,\r\n"
                                "    2.5,\r\n"
                                "    5000000000\r\n"
                                "  ],\r\n"
                                "  \"empty\": [],\r\n"
                                "  \"obj\": {\r\n"
                                "  },\r\n"
                                "  \"nested\": {\r\n"
                                "    \"t\": true,\r\n"
                                "    \"n\": null\r\n"
                                "  }\r\n"
                                "}";
    EXPECT_EQ (McpJsonWriter::toMultiLineText (value), golden);
}

TEST (McpJsonWriter, MatchesJuceOnEverythingJuceWritesAsJson)
{
    const auto value = makeProject ({ { "s", juce::String::fromUTF8 ("caf\xc3\xa9 \"q\" \\ \t\n") },
                                      { "d", 0.1 },
                                      { "i", -7 },
                                      { "list", juce::var (juce::Array<juce::var> { makeProject ({ { "k", 1 } }), "v" }) } });
    // JUCE's writer is called not-all-on-one-line and with 15 digits. The string holds a quote, a
    // backslash, a tab, a newline and a non-ASCII letter.
    EXPECT_EQ (McpJsonWriter::toMultiLineText (value), juce::JSON::toString (value, false, 15));
}

TEST (McpJsonWriter, EscapesTextAsAsciiAndStaysValidJson)
{
    struct Case
    {
        const char* utf8;
        const char* json;
    };
    const Case cases[] = {
        { "plain", "\"plain\"" },
        { "quote\" back\\", "\"quote\\\" back\\\\\"" },
        { "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"" },
        { "\x07\x01\x1f\x7f", "\"\\u0007\\u0001\\u001f\\u007f\"" },
        { "\xc3\xa9", "\"\\u00e9\"" },
        { "\xe2\x82\xac", "\"\\u20ac\"" },
        { "\xf0\x9f\x8e\xb5", "\"\\ud83c\\udfb5\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (McpJsonWriter::toMultiLineText (juce::String::fromUTF8 (c.utf8)), juce::String (c.json)) << c.json;

    // JSON has no infinity, so it is written as null, and so is an undefined value.
    EXPECT_EQ (McpJsonWriter::toMultiLineText (std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ (McpJsonWriter::toMultiLineText (juce::var::undefined()), "null");
}

TEST (McpCanonicalJson, SortsMembersByCodePointAndTurnsWholeNumbersIntoIntegers)
{
    // a and b hold the same members in other orders. -0.0 and 0 must come out alike, and so must
    // 2.0 and 2.
    const auto a = makeProject ({ { "b", 2.0 }, { "a", makeProject ({ { "z", -0.0 }, { "Z", 1 } }) }, { "_", 1.5 } });
    const auto b = makeProject ({ { "a", makeProject ({ { "Z", 1 }, { "z", 0 } }) }, { "_", 1.5 }, { "b", 2 } });

    zavrok::McpProjectSnapshot first, second;
    // An empty string means success. On failure the error text is returned, which for the size
    // check is the second argument.
    ASSERT_EQ (McpCanonicalJson::makeSnapshot (a, "too large", first), "");
    ASSERT_EQ (McpCanonicalJson::makeSnapshot (b, "too large", second), "");

    // Sorting is by code point: 'Z' (90) comes before '_' (95), which comes before 'a' (97) and
    // 'z' (122).
    EXPECT_EQ (first.json, "{\r\n  \"_\": 1.5,\r\n  \"a\": {\r\n    \"Z\": 1,\r\n    \"z\": 0\r\n  },\r\n  \"b\": 2\r\n}");
    EXPECT_EQ (first.json, second.json);
    EXPECT_EQ (first.contentRevision, second.contentRevision);
    EXPECT_EQ (first.contentRevision.length(), 64);
    EXPECT_TRUE (first.contentRevision.containsOnly ("0123456789abcdef"));
    // makeSnapshot sets no revision of its own, so it stays 0.
    EXPECT_EQ (first.revision, 0);
}

TEST (McpCanonicalJson, ContentRevisionIsSha256OfTheUtf8Text)
{
    // A fixed digest of the three bytes "abc" checks that the UTF-8 bytes are hashed and written
    // as lowercase hex.
    EXPECT_EQ (McpCanonicalJson::contentRevisionOf ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST (McpCanonicalJson, RefusesValuesThatAreNotJson)
{
    struct Case
    {
        juce::var value;
        const char* error;
    };
    // A four-byte binary block, which JSON cannot carry.
    juce::MemoryBlock block (4);
    const Case cases[] = {
        { makeProject ({ { "x", std::numeric_limits<double>::quiet_NaN() } }), "Project contains a non-finite number" },
        { juce::var (juce::Array<juce::var> { -std::numeric_limits<double>::infinity() }), "Project contains a non-finite number" },
        { makeProject ({ { "x", juce::var::undefined() } }), "Project contains a non-JSON value" },
        { makeProject ({ { "x", juce::var (block) } }), "Project contains a non-JSON value" },
        { makeProject ({ { "x", juce::var (new OtherObject()) } }), "Project contains an unsupported object" },
    };
    for (const auto& c : cases)
    {
        juce::var canonical;
        EXPECT_EQ (McpCanonicalJson::sanitise (c.value, canonical), juce::String (c.error));
    }
}

TEST (McpCanonicalJson, TextLimitIsFourMegabytesLessFourKilobytes)
{
    const auto textFor = [] (int fill) { return makeProject ({ { "x", juce::String::repeatedString ("a", fill) } }); };
    // {\r\n  "x": "<fill>"\r\n}  is 15 bytes plus the fill.
    const int exactFill = (int) McpCanonicalJson::maxTextBytes - 15;

    zavrok::McpProjectSnapshot snapshot;
    EXPECT_EQ (McpCanonicalJson::makeSnapshot (textFor (exactFill), "too large", snapshot), "");
    EXPECT_EQ ((size_t) snapshot.json.getNumBytesAsUTF8(), McpCanonicalJson::maxTextBytes);
    // One byte over the limit is refused, and the caller's own message comes back unchanged.
    EXPECT_EQ (McpCanonicalJson::makeSnapshot (textFor (exactFill + 1), "too large", snapshot), "too large");
}
