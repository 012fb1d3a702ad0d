#include "kit/ui/FocusMark.h"

namespace zavrok::FocusMark
{
namespace
{
constexpr float minimumUnits = 1.5f; // the ring never gets thinner than this in the control's units
constexpr float minimumPixels = 2.0f; // nor than this on the screen
} // namespace

juce::Colour colourOver (juce::Colour fill)
{
    const juce::Colour teal (colour);
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 48; };
    const bool tealFill = fill.getAlpha() > 0x80 && near (fill.getRed(), teal.getRed()) && near (fill.getGreen(), teal.getGreen())
        && near (fill.getBlue(), teal.getBlue());
    return juce::Colour (tealFill ? colourOnTeal : colour);
}

bool isShownOn (const juce::Component& control)
{
    if (control.hasKeyboardFocus (true))
        return true;
    const auto* card = control.getParentComponent();
    return (bool) control.getProperties()[returnDefaultProperty] && control.isVisible() && card != nullptr
        && card->hasKeyboardFocus (false);
}

float thicknessFor (const juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return juce::jmax (minimumUnits, scale > 0.0f ? minimumPixels / scale : minimumPixels);
}

void draw (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour ringColour)
{
    const auto thickness = thicknessFor (g);
    const auto ring = bounds.reduced (thickness / 2.0f);
    if (ring.isEmpty())
        return;
    g.setColour (ringColour);
    g.drawRoundedRectangle (ring, juce::jmax (0.0f, cornerRadius - thickness / 2.0f), thickness);
}
} // namespace zavrok::FocusMark

namespace zavrok
{
void MarkedHyperlinkButton::paintOverChildren (juce::Graphics& g)
{
    if (FocusMark::isShownOn (*this))
        FocusMark::draw (g, getLocalBounds().toFloat(), 4.0f);
}

void MarkedDrawableButton::paintOverChildren (juce::Graphics& g)
{
    if (FocusMark::isShownOn (*this))
        FocusMark::draw (g, getLocalBounds().toFloat(), 4.0f);
}
} // namespace zavrok
