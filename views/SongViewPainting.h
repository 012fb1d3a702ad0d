#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing pieces that the song row's slots and the section strip's tabs share. Each item is drawn
// with an item alpha (faded while it is the source of a drag, nearly opaque as the floating copy)
// that scales the alpha of every colour it uses.
namespace SongViewPainting
{
inline constexpr float dragSourceAlpha = 0.26f;
inline constexpr float floatingCopyAlpha = 0.86f;

// The colour 0xRRGGBB at alpha factor x itemAlpha, limited to 0..1.
juce::Colour scaled (juce::uint32 rgb, float factor, float itemAlpha);

// A rectangle whose negative width or height becomes 0.
juce::Rectangle<float> area (float x, float y, float w, float h);

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour);
void strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, juce::Colour colour);

// The peach dot in the top right corner of an item that differs from the saved project.
void paintEditedMark (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha);

// The thin line left of the item's right-hand box (repeat button or bar count); only on items
// taller than 16 px.
void paintDivider (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha);

// The item's name, trimmed, in bold 11.5 px on one line left of the divider.
void paintItemName (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& name, float itemAlpha);

// The bar for the insertion point of a drag: 3 px wide at x, over the height less 6, with a glow.
void paintInsertionBar (juce::Graphics& g, float x, int height, juce::uint32 barColour, juce::uint32 glowColour);
} // namespace SongViewPainting
