/*
 * Paints the dialogs' text buttons, toggle boxes and text editors, plus the card backdrop that
 * `paintCard` draws. Each look-and-feel copies a `ButtonStyle` or `ToggleStyle` when it is built
 * and reads it on every paint. The four style functions hold the only numbers that differ between
 * the support form and the welcome card. Colours come from `DialogPalette`. The focus mark is
 * drawn after the fill and outline, or in place of the outline on a text editor.
 */
#include "kit/dialogs/DialogLookAndFeels.h"

#include "kit/dialogs/DialogPalette.h"
#include "kit/ui/FocusMark.h"

namespace zavrok::dialogs
{
namespace
{
// Turns a palette ARGB word into a colour.
juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }
} // namespace

ButtonStyle supportButtonStyle()
{
    // The fields, in order, are highlightTarget, highlightMix, pressTarget, pressMix,
    // disabledFillAlpha, outlineShowsPrimary, outlineAlpha, outlineAlphaHighlighted, fontHeight,
    // textInset and disabledTextAlpha. This style mixes toward hover, dims a disabled fill to 0.45
    // and dims its outline by alpha.
    return { c (DialogPalette::hover), 0.72f, c (DialogPalette::hover), 0.90f, 0.45f, false, 0.42f, 0.70f, 12.5f, 8.0f, 0.48f };
}

ButtonStyle welcomeButtonStyle()
{
    // Mixes only lightly toward the accent and never dims when disabled, since both disabled
    // alphas are 1. Primary buttons get the accent outline.
    return { c (DialogPalette::accent), 0.14f, c (DialogPalette::accent), 0.24f, 1.0f, true, 1.0f, 1.0f, 13.5f, 6.0f, 1.0f };
}

// The fields are font height, disabled box alpha and disabled text alpha. The welcome toggle keeps
// full alpha when disabled.
ToggleStyle supportToggleStyle() { return { 12.5f, 0.5f, 0.48f }; }
ToggleStyle welcomeToggleStyle() { return { 13.5f, 1.0f, 1.0f }; }

juce::Rectangle<float> insetBounds (juce::Rectangle<int> bounds)
{
    // Moves the rectangle half a pixel in and makes it one pixel smaller, so a one-pixel stroke
    // lands on whole pixels. For example, a 100 x 30 button gives (0.5, 0.5, 99, 29); a zero width
    // gives 0 rather than -1.
    const auto f = bounds.toFloat();
    return { f.getX() + 0.5f, f.getY() + 0.5f, juce::jmax (0.0f, f.getWidth() - 1.0f), juce::jmax (0.0f, f.getHeight() - 1.0f) };
}

void paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> card, juce::Rectangle<int> header)
{
    // The backdrop fills all of bounds first, then the card and the header are painted over it.
    g.setColour (c (DialogPalette::backdrop));
    g.fillRect (bounds);

    g.setColour (c (DialogPalette::card));
    g.fillRoundedRectangle (insetBounds (card), 6.0f);

    // An empty header skips the band. The band rounds only its top-left and top-right corners with
    // the card's 6-pixel radius, so its lower edge stays square.
    if (! header.isEmpty())
    {
        juce::Path band;
        band.addRoundedRectangle ((float) header.getX(), (float) header.getY(), (float) header.getWidth(), (float) header.getHeight(), 6.0f,
                                  6.0f, true, true, false, false);
        g.setColour (c (DialogPalette::header));
        g.fillPath (band);
    }
}

void StyledButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                    bool highlighted, bool down)
{
    auto fill = backgroundColour;
    // The hover and press mixes stack, so a hovered, pressed button is mixed twice. A disabled
    // button then has its alpha scaled as well.
    if (highlighted)
        fill = fill.interpolatedWith (style.highlightTarget, style.highlightMix);
    if (down)
        fill = fill.interpolatedWith (style.pressTarget, style.pressMix);
    if (! button.isEnabled())
        fill = fill.withMultipliedAlpha (style.disabledFillAlpha);

    const auto bounds = insetBounds (button.getLocalBounds());
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 6.0f);

    juce::Colour outline;
    // With outlineShowsPrimary, the outline ignores hover: it is the accent on buttons whose
    // "isPrimary" property is true and the plain outline colour otherwise. Without it, the outline
    // is the outline colour dimmed by one of two alphas.
    if (style.outlineShowsPrimary)
        outline = c ((bool) button.getProperties()["isPrimary"] ? DialogPalette::accent : DialogPalette::outline);
    else
        outline = c (DialogPalette::outline).withMultipliedAlpha (highlighted ? style.outlineAlphaHighlighted : style.outlineAlpha);
    g.setColour (outline);
    g.drawRoundedRectangle (bounds, 6.0f, 1.0f);

    // The mark is drawn over the whole button, and the fill computed above is passed along with
    // it.
    if (FocusMark::isShownOn (button))
        FocusMark::drawOver (g, button, button.getLocalBounds().toFloat(), 6.0f, fill);
}

void StyledButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A toggled-on button takes the on text colour and every other button the off colour.
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (style.disabledTextAlpha);
    g.setColour (colour);
    g.setFont (juce::Font (style.fontHeight, juce::Font::bold));
    // textInset is cut to whole pixels on each side, and the text width never goes below zero.
    // Text that does not fit ends with an ellipsis.
    const auto inset = (int) style.textInset;
    g.drawText (button.getButtonText(), juce::Rectangle<int> (inset, 0, juce::jmax (button.getWidth() - 2 * inset, 0), button.getHeight()),
                juce::Justification::centred, true);
}

void StyledToggleLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const bool enabled = button.isEnabled();
    // The tick area is at most 20 pixels wide, and the 15-pixel box sits centred in it plus half a
    // pixel. For example, a 20 x 24 area puts the box at (2.5, 4.5).
    const int tickWidth = juce::jmin (button.getWidth(), 20);
    const juce::Rectangle<float> box ((float) (tickWidth - 16) / 2.0f + 0.5f, (float) (button.getHeight() - 16) / 2.0f + 0.5f, 15.0f,
                                      15.0f);

    auto fill = c (highlighted ? DialogPalette::hover : DialogPalette::control);
    if (down)
        fill = fill.interpolatedWith (c (DialogPalette::accent), 0.14f);
    // When disabled, one alpha dims the box, its outline and the tick; the text uses its own
    // disabled alpha.
    const float boxAlpha = enabled ? 1.0f : style.disabledBoxAlpha;
    g.setColour (fill.withMultipliedAlpha (boxAlpha));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (c (DialogPalette::outline).withMultipliedAlpha (boxAlpha));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    if (button.getToggleState())
    {
        juce::Path tick;
        // A three-point check mark in box coordinates, stroked only while the toggle is on.
        tick.startNewSubPath (box.getX() + 3.0f, box.getY() + 7.5f);
        tick.lineTo (box.getX() + 6.5f, box.getY() + 11.8f);
        tick.lineTo (box.getX() + 12.4f, box.getY() + 3.2f);
        g.setColour (c (DialogPalette::text).withMultipliedAlpha (boxAlpha));
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    auto textColour = button.findColour (juce::ToggleButton::textColourId);
    if (! enabled)
        textColour = textColour.withMultipliedAlpha (style.disabledTextAlpha);
    g.setColour (textColour);
    g.setFont (juce::Font (style.fontHeight, juce::Font::bold));
    // The label starts 4 pixels right of the tick area and never gets a negative width.
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (tickWidth + 4, 0, juce::jmax (0, button.getWidth() - tickWidth - 4), button.getHeight()),
                juce::Justification::centredLeft, true);

    if (FocusMark::isShownOn (button))
        FocusMark::draw (g, button.getLocalBounds().toFloat(), 4.0f);
}

void RoundedInputStyleLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (insetBounds ({ 0, 0, width, height }), 6.0f);
}

void RoundedInputStyleLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // While the mark is shown it replaces the outline instead of drawing over it.
    if (FocusMark::isShownOn (editor))
    {
        FocusMark::draw (g, juce::Rectangle<int> (width, height).toFloat(), 6.0f);
        return;
    }
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (insetBounds ({ 0, 0, width, height }), 6.0f, 1.0f);
}
} // namespace zavrok::dialogs
