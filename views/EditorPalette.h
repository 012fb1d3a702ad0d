#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's colours. Every view of the window takes its shared colours from here so that one
// change recolours them all; a colour only one view uses is a named constant of that view. Each
// value is written once, in `argb` (for constant tables and for code that scales alpha itself);
// the juce::Colour of the same name is made from it.
namespace EditorPalette
{
// The colour argb with its alpha byte replaced.
constexpr juce::uint32 withAlpha (juce::uint32 argb, juce::uint8 alpha) { return (argb & 0x00ffffffu) | ((juce::uint32) alpha << 24); }

namespace argb
{
inline constexpr juce::uint32 surface = 0xff24273a;
inline constexpr juce::uint32 raisedSurface = 0xff30364a;
inline constexpr juce::uint32 overlay = 0xff494d64;
inline constexpr juce::uint32 text = 0xffcad3f5;
inline constexpr juce::uint32 subtext = 0xffa5adcb;
inline constexpr juce::uint32 teal = 0xff8bd5ca;
inline constexpr juce::uint32 peach = 0xfff5a97f;
inline constexpr juce::uint32 lavender = 0xffb7bdf8;
inline constexpr juce::uint32 white = 0xffffffff;
inline constexpr juce::uint32 black = 0xff000000;

inline constexpr juce::uint32 windowBackground = 0xff181926;
inline constexpr juce::uint32 red = 0xffed8796;
inline constexpr juce::uint32 knobOutline = 0xff363a4f;

// The in-window cards and panels: the dimmed canvas behind them, their body, their outline, a
// selected entry and its near-white text, and the teal ring round a focused field.
inline constexpr juce::uint32 scrim = 0xd8070911;
inline constexpr juce::uint32 card = 0xff11111b;
inline constexpr juce::uint32 mutedOutline = 0xff5b6078;
inline constexpr juce::uint32 selectedSurface = 0xff343a50;
inline constexpr juce::uint32 highlightedText = 0xfff4f7ff;
inline constexpr juce::uint32 focusOutline = withAlpha (teal, 0xc7);

// The song row, its repeat buttons and the section strip.
inline constexpr juce::uint32 songItem = 0xff313244;
inline constexpr juce::uint32 songItemOutline = 0xff6c7086;
inline constexpr juce::uint32 songDivider = 0xff585b70;
inline constexpr juce::uint32 songItemText = 0xffcdd6f4;
inline constexpr juce::uint32 mauve = 0xffcba6f7;
// The strip's buttons and, nearly opaque, the ghost of a dragged pattern.
inline constexpr juce::uint32 songButton = 0xff1a1c20;

// Panels of the canvas and the grid panel's row separators.
inline constexpr juce::uint32 panelFill = withAlpha (surface, 0x85);
inline constexpr juce::uint32 panelOutline = withAlpha (overlay, 0xd1);
inline constexpr juce::uint32 rowSeparator = withAlpha (mutedOutline, 0x57);
inline constexpr juce::uint32 outputsCaption = withAlpha (text, 0xb8);
inline constexpr juce::uint32 captionWhite = withAlpha (white, 0x4c);

// Popup menus of the window and its views.
inline constexpr juce::uint32 menuHighlight = 0xff215b63;
} // namespace argb

inline const juce::Colour surface { argb::surface };
inline const juce::Colour raisedSurface { argb::raisedSurface };
inline const juce::Colour overlay { argb::overlay };
inline const juce::Colour text { argb::text };
inline const juce::Colour subtext { argb::subtext };
inline const juce::Colour teal { argb::teal };
inline const juce::Colour peach { argb::peach };
inline const juce::Colour lavender { argb::lavender };
inline const juce::Colour white { argb::white };
inline const juce::Colour black { argb::black };

inline const juce::Colour windowBackground { argb::windowBackground };
inline const juce::Colour red { argb::red };
inline const juce::Colour knobOutline { argb::knobOutline };
inline const juce::Colour captionWhite { argb::captionWhite };

inline const juce::Colour scrim { argb::scrim };
inline const juce::Colour card { argb::card };
inline const juce::Colour mutedOutline { argb::mutedOutline };
inline const juce::Colour selectedSurface { argb::selectedSurface };
inline const juce::Colour highlightedText { argb::highlightedText };
inline const juce::Colour focusOutline { argb::focusOutline };

inline const juce::Colour songItem { argb::songItem };
inline const juce::Colour songItemOutline { argb::songItemOutline };
inline const juce::Colour songDivider { argb::songDivider };
inline const juce::Colour songItemText { argb::songItemText };
inline const juce::Colour mauve { argb::mauve };
inline const juce::Colour songButton { argb::songButton };

inline const juce::Colour panelFill { argb::panelFill };
inline const juce::Colour panelOutline { argb::panelOutline };
inline const juce::Colour rowSeparator { argb::rowSeparator };
inline const juce::Colour outputsCaption { argb::outputsCaption };

inline const juce::Colour menuBackground = windowBackground;
inline const juce::Colour menuText = text;
inline const juce::Colour menuHighlight { argb::menuHighlight };
inline const juce::Colour menuHighlightedText = highlightedText;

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
