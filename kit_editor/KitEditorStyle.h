#pragma once

#include "views/EditorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window's shared text-field look, for the kit editor's fields. Namespaced so that it cannot
// clash with the window's own copy until the two are merged into one.
namespace KitEditorStyle
{
void applyTextEditorStyle (juce::TextEditor& editor);
void applyTextButtonColours (juce::TextButton& button, juce::uint32 background, juce::uint32 backgroundOn, juce::uint32 text);

constexpr juce::uint32 focusOutline = EditorPalette::argb::focusOutline;
constexpr juce::uint32 teal = EditorPalette::argb::teal;
constexpr juce::uint32 text = EditorPalette::argb::text;
constexpr juce::uint32 subtext = EditorPalette::argb::subtext;
} // namespace KitEditorStyle
