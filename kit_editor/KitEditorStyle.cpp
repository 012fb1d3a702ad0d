#include "kit_editor/KitEditorStyle.h"

namespace KitEditorStyle
{
void applyTextEditorStyle (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff181926));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffcad3f5));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff5b6078));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xc78bd5ca));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x3d8bd5ca));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xfff4f7ff));
}

void applyTextButtonColours (juce::TextButton& button, juce::uint32 background, juce::uint32 backgroundOn, juce::uint32 textColour)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (backgroundOn));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (textColour));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (textColour));
}
} // namespace KitEditorStyle
