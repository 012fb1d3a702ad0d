/*
 * Draws the chance bubble's text in bold 13 pt, centred in a fixed 48 by 24 content area, in
 * textColour, which starts as the grid's bubble-text colour.
 */
#include "views/GateChanceBubble.h"

#include "views/DrumGridColours.h"

GateChanceBubble::GateChanceBubble() : textColour (DrumGridColours::bubbleText) {}

void GateChanceBubble::getContentSize (int& width, int& height)
{
    width = 48;
    height = 24;
}

void GateChanceBubble::paintContent (juce::Graphics& g, int width, int height)
{
    g.setColour (textColour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, true);
}
