#pragma once

#include "editor/EditorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The popup-menu colours that the window, the song row and the section strip share: dark
// background, light text, a teal-blue highlight with near-white text.
namespace SharedPopupMenuLook
{
inline constexpr juce::uint32 backgroundColour = EditorPalette::argb::windowBackground;
inline constexpr juce::uint32 textColour = EditorPalette::argb::text;
inline constexpr juce::uint32 highlightedBackgroundColour = EditorPalette::argb::menuHighlight;
inline constexpr juce::uint32 highlightedTextColour = EditorPalette::argb::highlightedText;

void apply (juce::LookAndFeel& lookAndFeel);
} // namespace SharedPopupMenuLook
