/*
 * Paints the window's own small components. The Auto-Advance toggle is a pill with a round
 * indicator. The drag ghost is a card that lets clicks pass through. The status label clears
 * coloursKept whenever any of its colours changes.
 */
#include "editor/EditorWidgets.h"

#include "views/EditorPalette.h"

namespace EditorWidgets
{
AutoAdvanceButton::AutoAdvanceButton() : juce::TextButton ("Auto-Advance")
{
    // Each click flips the toggle state that paintButton reads.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AutoAdvanceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace EditorPalette;
    const bool on = getToggleState();
    const bool enabled = isEnabled(); // false also when an ancestor is disabled

    juce::Colour fill;
    // The fill is chosen by precedence: on (darkened while pressed), then pressed, then hovered,
    // then idle. Hovering changes nothing while the button is on.
    if (on)
    {
        fill = surface.interpolatedWith (overlay, 0.28f);
        if (down)
            fill = scaledChannels (fill, 0.9259259f);
    }
    else if (down)
        fill = liftedTowardsWhite (raisedSurface, 0.9433963f);
    else if (highlighted)
        fill = raisedSurface.interpolatedWith (teal, 0.10f);
    else
        fill = surface.interpolatedWith (teal, 0.06f);

    auto textColour = on ? teal.interpolatedWith (EditorPalette::text, 0.52f) : subtext.interpolatedWith (teal, 0.40f);
    if (! enabled)
    {
        fill = fill.withMultipliedAlpha (0.48f);
        textColour = textColour.withMultipliedAlpha (0.45f);
    }

    const auto body = juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (on ? teal.withAlpha (0.74f) : overlay.withAlpha (0.7f));
    g.drawRoundedRectangle (body, 6.0f, on ? 1.1f : 1.0f);

    // An 8x8 dot, 10 px from the left and centred on the body's vertical midline.
    const auto indicator = juce::Rectangle<float> (10.0f, ((float) getHeight() - 1.0f) / 2.0f + 0.5f - 4.0f, 8.0f, 8.0f);
    if (on)
    {
        g.setColour (teal);
        g.fillEllipse (indicator);
    }
    else
    {
        g.setColour (subtext.withAlpha ((juce::uint8) 0x99));
        g.drawEllipse (indicator, 1.0f);
    }

    // The text area starts past the indicator; a width of 120 gives inner 104 and margin 14, so
    // the text box is x 22, width 90.
    const int inner = juce::jmax (getWidth() - 16, 0);
    const int margin = juce::jmin (inner, 14);
    g.setColour (textColour);
    g.setFont (juce::Font (juce::jmin ((float) getHeight() * 0.58f, 14.0f), juce::Font::bold));
    g.drawFittedText (getButtonText(), juce::Rectangle<int> (8 + margin, 0, inner - margin, getHeight()), juce::Justification::centred, 1);
}

//==================================================================================================
PatternDragGhost::PatternDragGhost() { setInterceptsMouseClicks (false, false); }

void PatternDragGhost::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto body = juce::Rectangle<float> (0.5f, 0.5f, width - 1.0f, height - 1.0f);
    g.setColour (EditorPalette::songButton.withAlpha ((juce::uint8) 0xe0));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (EditorPalette::teal.withAlpha ((juce::uint8) 0x9e));
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    g.setColour (EditorPalette::teal.withAlpha ((juce::uint8) 0xf2));
    // A 24x2 bar, centred horizontally, whose top lies 4.5 px above the bottom edge.
    g.fillRoundedRectangle ((width - 1.0f) / 2.0f + 0.5f - 12.0f, (height - 1.0f) + 0.5f - 4.0f, 24.0f, 2.0f, 1.0f);

    g.setColour (EditorPalette::teal);
    g.setFont (juce::Font (getWidth() < 64 ? 10.5f : 13.0f, juce::Font::bold));
    // An empty name shows "Pattern", and the text may squeeze to 45% of its width to stay on one
    // line.
    g.drawFittedText (patternName.isEmpty() ? juce::String ("Pattern") : patternName,
                      juce::Rectangle<int> (6, 4, getWidth() - 11, getHeight() - 7), juce::Justification::centred, 1, 0.45f);
}

void StatusLabel::colourChanged()
{
    // setColour triggers this, so the window has to set coloursKept after setting the colours, or
    // the flag is cleared again.
    coloursKept = false;
    juce::Label::colourChanged();
}
} // namespace EditorWidgets
