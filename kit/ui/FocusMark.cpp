#include "kit/ui/FocusMark.h"

#include <cmath>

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

// The area shrunk to the nearest whole screen pixels inside it, in the control's units, so that
// lines a whole number of pixels wide drawn from its edges land on pixels and stay solid.
juce::Rectangle<float> snappedInside (const juce::Component& control, juce::Rectangle<float> area, float pixelsPerUnit)
{
    const auto* top = control.getTopLevelComponent();
    const auto onTop = top->getLocalArea (&control, area);
    if (area.getWidth() <= 0.0f || onTop.getWidth() <= 0.0f || pixelsPerUnit <= 0.0f)
        return area;
    const auto pixelsPerTopUnit = pixelsPerUnit * area.getWidth() / onTop.getWidth();
    const auto edge = [pixelsPerTopUnit] (float value, bool upwards) {
        const auto pixels = value * pixelsPerTopUnit;
        return (upwards ? std::ceil (pixels - 0.01f) : std::floor (pixels + 0.01f)) / pixelsPerTopUnit;
    };
    const auto snapped = juce::Rectangle<float>::leftTopRightBottom (edge (onTop.getX(), true), edge (onTop.getY(), true),
                                                                     edge (onTop.getRight(), false), edge (onTop.getBottom(), false));
    return control.getLocalArea (top, snapped);
}

void drawOver (juce::Graphics& g, const juce::Component& control, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour fill)
{
    if (! isLightFill (fill))
    {
        draw (g, bounds, cornerRadius, colourOver (fill));
        return;
    }
    // A low button (the window at 50 %) has little room for its label between a ring and a line
    // each two pixels wide: the ring keeps its width in whole pixels and the line inside it is
    // one pixel, both on the pixel grid, so neither blurs into the label.
    const auto pixelsPerUnit = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto ringPixels = std::ceil (thicknessFor (g) * pixelsPerUnit - 0.01f);
    const auto unitsPerPixel = pixelsPerUnit > 0.0f ? 1.0f / pixelsPerUnit : 1.0f;
    const auto ringArea = snappedInside (control, bounds, pixelsPerUnit);
    const auto ring = ringPixels * unitsPerPixel;
    const auto line = unitsPerPixel;
    if (ringArea.reduced (ring + line).isEmpty())
        return;
    g.setColour (colourOver (fill));
    g.drawRoundedRectangle (ringArea.reduced (ring / 2.0f), juce::jmax (0.0f, cornerRadius - ring / 2.0f), ring);
    g.setColour (juce::Colour (innerLineOnLight));
    g.drawRoundedRectangle (ringArea.reduced (ring + line / 2.0f), juce::jmax (0.0f, cornerRadius - ring - line / 2.0f), line);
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
