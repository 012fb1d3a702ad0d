#include "kit/platform/SafeJson.h"

#include <gtest/gtest.h>

using namespace zavrok;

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

TEST (SafeJson, BracketsInsideStringsDoNotCount)
{
    EXPECT_EQ (jsonNestingDepth (R"({"a":"[[[[{{{{ \" [[[["})"), 1);
    EXPECT_EQ (jsonNestingDepth (R"([[1],[[2]]])"), 3);
    EXPECT_EQ (jsonNestingDepth (R"("\\" [)"), 1);

    const auto text = "{\"s\":\"" + juce::String::repeatedString ("[", 5000) + "\"}";
    EXPECT_EQ (parseJsonSafely (text)["s"].toString().length(), 5000);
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
}
