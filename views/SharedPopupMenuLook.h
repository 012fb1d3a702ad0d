#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The popup-menu colours that the window, the song row and the section strip share: dark
// background, light text, a teal-blue highlight with near-white text.
namespace SharedPopupMenuLook
{
inline constexpr juce::uint32 backgroundColour = 0xff181926;
inline constexpr juce::uint32 textColour = 0xffcad3f5;
inline constexpr juce::uint32 highlightedBackgroundColour = 0xff215b63;
inline constexpr juce::uint32 highlightedTextColour = 0xfff4f7ff;

void apply (juce::LookAndFeel& lookAndFeel);
} // namespace SharedPopupMenuLook
