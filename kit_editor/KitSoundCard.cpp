/*
 * Paints the card: the window background, plus a text-colour tint and border while highlighted.
 */
#include "kit_editor/KitSoundCard.h"

#include "views/EditorPalette.h"

void KitSoundCard::paint (juce::Graphics& g)
{
    const auto c = findColour (juce::Label::textColourId);
    // The half-pixel inset centres the 1 px stroke on pixels, and jmax avoids negative sizes on an
    // empty card.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0), (float) juce::jmax (getHeight() - 1, 0));
    const auto surface = EditorPalette::windowBackground;
    g.setColour (highlighted ? surface.interpolatedWith (c, 0.16f) : surface);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (highlighted ? c : EditorPalette::overlay);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
}
