#pragma once
// Colours of pictures of the window, compared per channel with a little room for the rasteriser's
// rounding (text and curves are anti-aliased; fills are exact).
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace DravoTest
{
inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, const juce::String& where = {})
{
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 3; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << where << ": got " << actual.toDisplayString (false) << ", wanted "
                                         << expected.toDisplayString (false);
}

// How many pixels of the area are within a few steps of the colour.
inline int countPixelsNear (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += colourNear (picture.getPixelAt (x, y), colour) ? 1 : 0;
    return count;
}
} // namespace DravoTest
