#pragma once

#include "views/EditorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing pieces that the song row's slots and the section strip's tabs share. Each item is drawn
// with an item alpha (faded while it is the source of a drag, nearly opaque as the floating copy)
// that scales the alpha of every colour it uses.
namespace SongViewPainting
{
inline constexpr float dragSourceAlpha = 0.26f;
inline constexpr float floatingCopyAlpha = 0.86f;

// The faint rounded backdrop behind the whole strip or row.
inline constexpr juce::uint32 backdrop = 0x330e0e1a;

// An opaque colour with the alpha factor it is drawn at, before the item alpha.
struct Tint
{
    juce::uint32 argb = 0;
    float factor = 0.0f;
};

// A selected item's body and outline, and the bar along its bottom: inset from both ends, or
// centred and barWidth wide when the inset is 0. A tab's bar stays visible over its playhead; a
// slot's playhead crosses it.
struct SelectionLook
{
    Tint body, outline;
    float outlineThickness = 1.0f;
    float barInset = 0.0f, barWidth = 0.0f;
    bool barOverPlayback = false;
};

// The played part, a glow round the playhead (none at factor 0) and the playhead itself, at least
// minHeadHeight high.
struct PlaybackLook
{
    Tint played, glow, head;
    float minHeadHeight = 0.0f;
};

// What tells a section tab from a chain slot; the steps and shapes are the same.
struct ItemLook
{
    Tint hover;
    SelectionLook selection;
    PlaybackLook playback;
    Tint body { EditorPalette::argb::songItem, 1.0f };
    Tint outline { EditorPalette::argb::songItemOutline, 0.7f };
    Tint selectionBar { EditorPalette::argb::mauve, 1.0f };
};

struct ItemState
{
    bool selected = false, hovered = false, playing = false, edited = false;
    float progress = 0.0f;
};

// The body, hover, outline, selection bar, playback, edited mark, divider and name of one item.
void paintItem (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& name, const ItemLook& look, const ItemState& state,
                float itemAlpha);

// The small buttons after the items (add, more): ARGB colours, plain and highlighted.
struct ButtonLook
{
    juce::uint32 body, highlight, outline, highlightedOutline, text, highlightedText;
};

// The button's body, highlight and outline; leaves the graphics set to its text colour.
void paintButtonFrame (juce::Graphics& g, juce::Rectangle<float> button, const ButtonLook& look, bool highlighted);

// The opaque colour at alpha factor x itemAlpha, limited to 0..1.
juce::Colour scaled (juce::uint32 argb, float factor, float itemAlpha);

// A rectangle whose negative width or height becomes 0.
juce::Rectangle<float> area (float x, float y, float w, float h);

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour);
void strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, juce::Colour colour);

// The peach dot of an item that differs from the saved project: left of the divider, centred on
// the item's height, where the name gives way to it; clear of the count right of the divider.
void paintEditedMark (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha);

// The thin line left of the item's right-hand box (repeat button or bar count); only on items
// taller than 16 px.
void paintDivider (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha);

// The item's name, trimmed, in bold 11.5 px on one line left of the divider (and of the edited
// mark, when it shows).
void paintItemName (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& name, float itemAlpha, bool edited = false);

// The bar for the insertion point of a drag: 3 px wide at x, over the height less 6, with a glow.
void paintInsertionBar (juce::Graphics& g, float x, int height, juce::uint32 barColour, juce::uint32 glowColour);
} // namespace SongViewPainting
