#include "views/SongViewPainting.h"

namespace SongViewPainting
{
juce::Colour scaled (juce::uint32 rgb, float factor, float itemAlpha)
{
    return juce::Colour (0xff000000 | rgb).withAlpha (juce::jlimit (0.0f, 1.0f, factor * itemAlpha));
}

juce::Rectangle<float> area (float x, float y, float w, float h) { return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) }; }

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (r, corner);
}

void strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle (r, corner, thickness);
}

void paintEditedMark (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha)
{
    const auto x = item.getX(), y = item.getY(), w = item.getWidth();
    g.setColour (scaled (0xf5a97f, 0.28f, itemAlpha));
    g.fillEllipse (x + w - 13.0f, y + 2.0f, 11.0f, 11.0f);
    g.setColour (scaled (0xf5a97f, 0.95f, itemAlpha));
    g.fillEllipse (x + w - 11.0f, y + 4.0f, 7.0f, 7.0f);
}

void paintDivider (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha)
{
    if (item.getHeight() <= 16.0f)
        return;
    g.setColour (scaled (0x585b70, 1.0f, itemAlpha));
    g.fillRect (area (item.getX() + item.getWidth() - 26.0f, item.getY() + 8.0f, 1.0f, item.getHeight() - 16.0f));
}

void paintItemName (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& name, float itemAlpha)
{
    g.setColour (scaled (0xcdd6f4, 1.0f, itemAlpha));
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    const juce::Rectangle<int> textArea ((int) (item.getX() + 7.0f), (int) (item.getY() + 2.0f),
                                         juce::jmax (0, (int) (item.getWidth() - 37.0f)), juce::jmax (0, (int) (item.getHeight() - 4.0f)));
    g.drawFittedText (name, textArea, juce::Justification::centredLeft, 1, 1.0f);
}

void paintInsertionBar (juce::Graphics& g, float x, int height, juce::uint32 barColour, juce::uint32 glowColour)
{
    const auto h = (float) juce::jmax (height - 6, 4);
    fillRounded (g, area (x, 3.0f, 3.0f, h), 1.5f, juce::Colour (barColour));
    fillRounded (g, area (x - 4.0f, 3.0f, 11.0f, h), 3.0f, juce::Colour (glowColour));
}
} // namespace SongViewPainting
