#include "kit/ui/FocusMark.h"

namespace zavrok::FocusMark
{
namespace
{
constexpr float minimumUnits = 1.5f; // the ring never gets thinner than this in the control's units
constexpr float minimumPixels = 2.0f; // nor than this on the screen
} // namespace

bool isLightFill (juce::Colour fill) { return fill.getAlpha() > 0x80 && fill.getPerceivedBrightness() > 0.5f; }

juce::Colour colourOver (juce::Colour fill) { return juce::Colour (isLightFill (fill) ? colourOnLight : colour); }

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

void drawOver (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour fill)
{
    draw (g, bounds, cornerRadius, colourOver (fill));
    if (! isLightFill (fill))
        return;
    const auto thickness = thicknessFor (g);
    draw (g, bounds.reduced (thickness), juce::jmax (0.0f, cornerRadius - thickness), juce::Colour (innerLineOnLight));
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

void MarkedComboBox::focusOfChildComponentChanged (FocusChangeType) { repaint(); }
} // namespace zavrok
