#include "views/SharedPopupMenuLook.h"

namespace SharedPopupMenuLook
{
void apply (juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (backgroundColour));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colour (textColour));
    lookAndFeel.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (textColour));
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (highlightedBackgroundColour));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (highlightedTextColour));
}
} // namespace SharedPopupMenuLook
