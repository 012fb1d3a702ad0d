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
    const auto halves = [] (std::initializer_list<juce::juce_wchar> characters) {
        juce::String text;
        for (const auto c : characters)
            text += juce::String::charToString (c);
        return text;
    };
    const juce::String drum (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81")), fffd (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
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
