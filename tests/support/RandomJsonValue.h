/*
 * Builds random JSON-shaped values by recursion. Depth 0 always yields an array or object, depths
 * 1 to 3 may yield any kind, and deeper than 3 only scalars, which ends the recursion.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace DravoTest
{
// A random value of the kinds JSON holds, in the style of JUCE's own round-trip test.
inline juce::var randomJsonValue (juce::Random& random, int depth)
{
    // Depth 0 picks 6 or 7 (array or object); above depth 3 only 0..5, the scalar kinds.
    switch (depth == 0 ? 6 + random.nextInt (2) : random.nextInt (depth > 3 ? 6 : 8))
    {
    case 0:
        return {};
    case 1:
        return random.nextBool();
    case 2:
        return random.nextInt();
    case 3:
        return random.nextInt64();
    case 4:
        // The exponent range excludes its end, so magnitudes span about 10^-320 to 10^319 and
        // reach subnormal doubles.
        return (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -320, 320 }));
    case 5:
    {
        juce::String text;
        // Up to 7 characters, each drawn below one of three ceilings, so ASCII, BMP and
        // supplementary characters all occur.
        for (int i = random.nextInt (8); --i >= 0;)
        {
            const int highest[] = { 0x7f, 0xffff, 0x10ffff };
            juce::juce_wchar c;
            // Surrogate code points are redrawn, since they are not valid characters on their own.
            do
                c = (juce::juce_wchar) random.nextInt ({ 1, highest[random.nextInt (3)] });
            while (c >= 0xd800 && c <= 0xdfff);
            text += juce::String::charToString (c);
        }
        return text;
    }
    case 6:
    {
        juce::Array<juce::var> elements;
        for (int i = random.nextInt (5); --i >= 0;)
            elements.add (randomJsonValue (random, depth + 1));
        return elements;
    }
    default:
    {
        auto* object = new juce::DynamicObject();
        juce::var result (object);
        for (int i = random.nextInt (5); --i >= 0;)
            object->setProperty ("k" + juce::String (random.nextInt (6))
                                     + juce::String::charToString ((juce::juce_wchar) random.nextInt ({ 0x20, 0x3000 })),
                                 randomJsonValue (random, depth + 1));
        return result;
    }
    }
}
} // namespace DravoTest
