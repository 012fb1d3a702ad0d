#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The popup-menu colours that the window, the song row and the section strip share: dark
// background, light text, a teal-blue highlight with near-white text.
namespace SharedPopupMenuLook
{
void apply (juce::LookAndFeel& lookAndFeel);
} // namespace SharedPopupMenuLook
