/*
 * Sets the popup-menu colours of a given look-and-feel from the editor palette, so menus drawn
 * with it share one background, text and highlight.
 */
#include "views/SharedPopupMenuLook.h"

#include "views/EditorPalette.h"

namespace SharedPopupMenuLook
{
void apply (juce::LookAndFeel& lookAndFeel)
{
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, EditorPalette::menuBackground);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, EditorPalette::menuText);
    // Section headers take the plain menu text colour.
    lookAndFeel.setColour (juce::PopupMenu::headerTextColourId, EditorPalette::menuText);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, EditorPalette::menuHighlight);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, EditorPalette::menuHighlightedText);
}
} // namespace SharedPopupMenuLook
