#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The kit editor's colour of each instrument row (Drum 1 and Drum 2 share one).
inline constexpr std::array<juce::uint32, 6> kitRowColours { 0xfffab387, 0xff89b4fa, 0xffcba6f7, 0xffcba6f7, 0xff94e2d5, 0xfff9e2af };

// Rows outside 0..5 take the nearest row's colour.
inline juce::Colour kitRowColour (int row)
{
    return juce::Colour (kitRowColours[(size_t) juce::jlimit (0, (int) kitRowColours.size() - 1, row)]);
}
