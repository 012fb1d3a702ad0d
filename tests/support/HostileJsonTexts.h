#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace DravoTest
{
// A song of many numbers (200,000 make a project file of about a megabyte): a file whose song is
// large while the envelope's members ahead of it stay small.
inline juce::var songOfManyNumbers (int count)
{
    juce::Array<juce::var> steps;
    for (int i = 0; i < count; ++i)
        steps.add (i);
    auto* project = new juce::DynamicObject();
    project->setProperty ("steps", steps);
    return juce::var (project);
}

struct HostileJsonText
{
    const char* what;
    juce::String text;
    bool nestedTooDeeply; // refused for its depth; the others are refused as syntax errors
};

// Texts that slip deep nesting past a guard reading quotes or numbers differently from JUCE's
// parser (which takes single-quoted strings, and any character after '-' as a digit), or that
// nest far beyond any limit outright. Handed to JUCE's own parser, each overflows the stack.
inline std::vector<HostileJsonText> hostileJsonTexts()
{
    const auto deep = juce::String::repeatedString ("[", 100000);
    return {
        { "a single-quoted double quote before deep arrays", "['\"', " + deep, true },
        { "a double-quoted single quote before deep arrays", "[\"'\", " + deep, true },
        { "a stray quote in a single-quoted member", "{\"name\":'\"', \"instruments\":" + deep, true },
        { "a minus before a double quote", "[-\",[[[[" + deep, false },
        { "minus signs closing arrays", "[" + juce::String::repeatedString ("[-],", 100000) + "]", false },
        { "100000 nested arrays", deep + juce::String::repeatedString ("]", 100000), true },
        { "100000 nested objects", juce::String::repeatedString ("{\"a\":", 100000), true },
        { "a byte-order mark", juce::String::charToString (0xfeff) + "{\"sections\":[]}", false },
    };
}
} // namespace DravoTest
