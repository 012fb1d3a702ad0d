/*
 * Gives the kit editor's text fields and text buttons the window palette's colours. The button
 * helper takes packed ARGB values and uses one text colour for both the off and on states, so a
 * toggled button differs from an untoggled one only by its background.
 */
#include "kit_editor/KitEditorStyle.h"

#include "views/EditorPalette.h"

namespace KitEditorStyle
{
void applyTextEditorStyle (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, EditorPalette::windowBackground);
    editor.setColour (juce::TextEditor::textColourId, EditorPalette::text);
    editor.setColour (juce::TextEditor::outlineColourId, EditorPalette::mutedOutline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, EditorPalette::focusOutline);
    editor.setColour (juce::TextEditor::highlightColourId, EditorPalette::teal.withAlpha ((juce::uint8) 0x3d));
    editor.setColour (juce::TextEditor::highlightedTextColourId, EditorPalette::highlightedText);
}

void applyTextButtonColours (juce::TextButton& button, juce::uint32 background, juce::uint32 backgroundOn, juce::uint32 textColour)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (backgroundOn));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (textColour));
    // The same colour for on and off keeps the label unchanged when the owner toggles the button.
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (textColour));
}
} // namespace KitEditorStyle
