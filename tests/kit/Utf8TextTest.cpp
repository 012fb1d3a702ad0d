/*
 * Checks the UTF-8 helpers: utf8ToString keeps valid text and replaces bad bytes,
 * joinSurrogatePairs merges or replaces UTF-16 halves in a juce::String, and isValidUtf8 judges a
 * sequence the same at every offset against its eight-byte ASCII runs.
 */
#include "kit/platform/Utf8Text.h"

#include <gtest/gtest.h>

using namespace zavrok;

TEST (Utf8Text, ValidTextPassesUnchangedAndInvalidBytesAreReplaced)
{
    struct Case
    {
        std::string bytes;
        std::string expectedUtf8;
    };
    const std::string fffd = "\xef\xbf\xbd";
    // Each byte that cannot start or continue a valid sequence becomes one fffd: the overlong pair
    // gives two, the surrogate three, the out-of-range form four. A NUL byte ends the text, so
    // only ab survives.
    const Case cases[] = {
        { "plain", "plain" },
        { "Caf\xc3\xa9 \xf0\x9f\xa5\x81", "Caf\xc3\xa9 \xf0\x9f\xa5\x81" },
        { "a\xff"
          "b",
          "a" + fffd + "b" },
        { "\x80", fffd },
        { "\xc3", fffd }, // truncated
        { "\xc0\xaf", fffd + fffd }, // overlong '/'
        { "\xed\xa0\x80", fffd + fffd + fffd }, // a surrogate
        { "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd }, // beyond U+10FFFF
        { std::string ("ab\0cd", 5), "ab" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (utf8ToString (c.bytes).toStdString(), c.expectedUtf8);
}

TEST (Utf8Text, SurrogateHalvesAreJoinedOrReplaced)
{
    // Builds a string one character at a time, so lone or misordered halves can be placed in it.
    const auto halves = [] (std::initializer_list<juce::juce_wchar> characters) {
        juce::String text;
        for (const auto c : characters)
            text += juce::String::charToString (c);
        return text;
    };
    const juce::String drum (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81")), fffd (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
    // Two halves in order become drum; a lone half, the pair reversed, or a first half followed by
    // another first half each become fffd, and in the three-half case the second and third still
    // join.
    const struct
    {
        juce::String text, expected;
    } cases[] = {
        { "plain " + drum, "plain " + drum },
        { halves ({ 'a', 0xd83e, 0xdd41, 'b' }), "a" + drum + "b" },
        { halves ({ 0xd83e }), fffd },
        { halves ({ 0xdd41, 0xd83e }), fffd + fffd },
        { halves ({ 0xd83e, 0xd83e, 0xdd41 }), fffd + drum },
        { halves ({ 'x', 0xdd41 }), "x" + fffd },
    };
    for (const auto& c : cases)
        EXPECT_EQ (joinSurrogatePairs (c.text), c.expected);
}

// The check skips ASCII eight bytes at a time: a sequence is judged alike wherever it falls
// against those eight-byte runs, at the start, inside and at the very end of a text.
TEST (Utf8Text, ASequenceIsJudgedAlikeWhereverItFallsInALongText)
{
    const struct
    {
        const char* sequence;
        bool valid;
    } kinds[] = {
        { "\xc3\xa9", true },
        { "\xf0\x9f\xa5\x81", true },
        { "\xff", false },
        { "\x80", false },
        { "\xc3", false },
        { "\xe2\x82", false },
        { "\xed\xa0\x80", false },
        { "\xc0\xaf", false },
        { "\xf4\x90\x80\x80", false },
    };
    // before runs 0 to 17, covering every offset within two eight-byte runs; after values 0, 1, 7,
    // 8 and 9 put the text's end just before, at and past a run boundary.
    for (const auto& kind : kinds)
        for (size_t before = 0; before <= 17; ++before)
            for (const size_t after : { 0u, 1u, 7u, 8u, 9u })
            {
                const auto text = std::string (before, 'a') + kind.sequence + std::string (after, 'b');
                EXPECT_EQ (isValidUtf8 (text.data(), text.size()), kind.valid) << before << " bytes before, " << after << " after";
            }
    // 1000 bytes: 125 whole runs with no tail.
    const std::string ascii (1000, 'x');
    EXPECT_TRUE (isValidUtf8 (ascii.data(), ascii.size()));
}
