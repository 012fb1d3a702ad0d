#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's colours, ARGB. Every view of the window takes its colours from here so that one
// change recolours them all.
namespace EditorPalette
{
inline const juce::Colour surface { 0xff24273a };
inline const juce::Colour raisedSurface { 0xff30364a };
inline const juce::Colour overlay { 0xff494d64 };
inline const juce::Colour text { 0xffcad3f5 };
inline const juce::Colour subtext { 0xffa5adcb };
inline const juce::Colour teal { 0xff8bd5ca };
inline const juce::Colour peach { 0xfff5a97f };
inline const juce::Colour lavender { 0xffb7bdf8 };
inline const juce::Colour white { 0xffffffff };
inline const juce::Colour black { 0xff000000 };

inline const juce::Colour windowBackground { 0xff181926 };
inline const juce::Colour red { 0xffed8796 };
inline const juce::Colour knobOutline { 0xff363a4f };
inline const juce::Colour captionWhite { 0x4cffffff };

// Panels of the canvas and the grid panel's row separators.
inline const juce::Colour panelFill { 0x8524273a };
inline const juce::Colour panelOutline { 0xd1494d64 };
inline const juce::Colour rowSeparator { 0x575b6078 };
inline const juce::Colour outputsCaption { 0xb8cad3f5 };

// Popup menus of the window and its views.
inline const juce::Colour menuBackground { 0xff181926 };
inline const juce::Colour menuText { 0xffcad3f5 };
inline const juce::Colour menuHighlight { 0xff215b63 };
inline const juce::Colour menuHighlightedText { 0xfff4f7ff };

// Copies taken for the Write button and the fill button.
inline const juce::Colour button = surface;
inline const juce::Colour buttonOn = raisedSurface;
inline const juce::Colour buttonText = teal;
inline const juce::Colour fillOn = teal;

// Each channel moved towards white: 255 - (255 - c) x factor (a factor below 1 brightens).
inline juce::Colour liftedTowardsWhite (juce::Colour colour, float factor)
{
    const auto lift = [factor] (juce::uint8 c) {
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f - (255.0f - (float) c) * factor));
    };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
}

// Each channel multiplied by factor.
inline juce::Colour scaledChannels (juce::Colour colour, float factor)
{
    const auto scale = [factor] (juce::uint8 c) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c * factor)); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}
} // namespace EditorPalette
