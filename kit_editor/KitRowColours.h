#pragma once

#include "engine/pattern/DrumTables.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The kit editor's colour of each instrument row (Drum 1 and Drum 2 share one).
inline constexpr std::array kitRowColours { 0xfffab387u, 0xff89b4fau, 0xffcba6f7u, 0xffcba6f7u, 0xff94e2d5u, 0xfff9e2afu };
static_assert (kitRowColours.size() == Dravo::numInstrumentRows, "a colour for each row");

// Rows outside the table take the nearest row's colour.
inline juce::Colour kitRowColour (int row)
{
    return juce::Colour (kitRowColours[(size_t) juce::jlimit (0, (int) kitRowColours.size() - 1, row)]);
}
