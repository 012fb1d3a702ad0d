#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's shared text-field look, for the kit editor's fields. Namespaced so that it cannot
// clash with the window's own copy until the two are merged into one.
namespace KitEditorStyle
{
void applyTextEditorStyle (juce::TextEditor& editor);
void applyTextButtonColours (juce::TextButton& button, juce::uint32 background, juce::uint32 backgroundOn, juce::uint32 text);

constexpr juce::uint32 focusOutline = 0xc78bd5ca;
constexpr juce::uint32 teal = 0xff8bd5ca;
constexpr juce::uint32 text = 0xffcad3f5;
constexpr juce::uint32 subtext = 0xffa5adcb;
} // namespace KitEditorStyle
