#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small value bubble beside a step while its chance is dragged. Message thread only; the grid
// places it on the window above the canvas and shows or hides it.
class GateChanceBubble : public juce::BubbleComponent
{
public:
    GateChanceBubble();

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;

    juce::Colour textColour;
    juce::String text; // such as "85%"

    JUCE_DECLARE_NON_COPYABLE (GateChanceBubble)
};
