#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// PLACEHOLDER: stands in for a view or dialog of the window that is not built yet (the pattern
// browser, the kit editor, the JSON dialog and the project library). It holds the child's place in the construction order and its bounds in the
// layout; replace each use by the real class when it lands and delete this file with the last one.
// A visible placeholder draws a faint frame so that a picture of the window shows where the view
// goes; it takes the pointer as the real view would, so the window's hover hints reach it.
class PlaceholderView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PlaceholderView (const juce::String& componentId)
    {
        setComponentID (componentId);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0x265b6078));
        g.drawRect (getLocalBounds());
    }
};
