#pragma once
// Large texts for the JSON panel's paste tests: a song written on one line without a space, as
// minifying tools copy it, and many long words.
#include <juce_core/juce_core.h>

namespace DravoTest
{
// A valid song of 32 sections of 16 patterns (the most a song holds) with chances on one row,
// one line without a space: about 100 KB.
inline juce::String oneLineSongWithoutSpaces()
{
    juce::StringArray chances;
    for (int step = 0; step < 16; ++step)
        chances.add (juce::String (100 - 5 * (step % 4)));
    juce::StringArray sections;
    for (int s = 0; s < 32; ++s)
    {
        juce::StringArray patterns;
        for (int p = 0; p < 16; ++p)
            patterns.add ("{\"name\":\"Beat" + juce::String (s) + "-" + juce::String (p)
                          + "\",\"repeatCount\":2,\"instruments\":{\"BD\":\"x...x...x...x...\",\"SN\":\"....x.......x...\","
                            "\"CH\":\"x.x.x.x.x.x.x.x.\"},\"probabilities\":{\"CH\":["
                          + chances.joinIntoString (",") + "]}}");
        sections.add ("{\"name\":\"Section" + juce::String (s) + "\",\"sequence\":[" + patterns.joinIntoString (",") + "]}");
    }
    return "{\"sections\":[" + sections.joinIntoString (",") + "]}";
}

// `count` words of `letters` letters each, joined by `separator`.
inline juce::String longWords (int count, int letters, const juce::String& separator)
{
    juce::StringArray words;
    for (int i = 0; i < count; ++i)
        words.add (juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) ('a' + i % 26)), letters));
    return words.joinIntoString (separator);
}
} // namespace DravoTest
