/*
 * Draws the window's controls: a rotary knob with five speed ticks, rounded buttons, combo boxes
 * and text fields that carry the focus mark, and the fill button's raised body. Bodies are inset
 * half a pixel through bodyOf. Each button fill is derived from the supplied colour in a fixed
 * order: the highlight lift first, then the press darkening, then the disabled alpha. The button
 * look sets the popup menu colours once, in its constructor, and routes combo box menus through
 * PopupMenuPlacement.
 */
#include "editor/EditorLookAndFeels.h"

#include "kit/ui/FocusMark.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "views/EditorPalette.h"

namespace EditorLook
{
namespace
{
constexpr float cornerRadius = 6.0f;

// The half-pixel inset puts a 1 px outline on pixel centres inside the component. jmax keeps tiny
// sizes from going negative, so a width of 0 gives 0 rather than -1.
juce::Rectangle<float> bodyOf (int width, int height)
{
    return { 0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f) };
}
} // namespace

//==================================================================================================
void SpeedSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                                               float endAngle, juce::Slider& slider)
{
    // The stock knob is drawn first and the ticks go on top of it.
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);

    // Repeats LookAndFeel_V4's own arc geometry (10 px inset, line width half the radius up to 8)
    // so the ticks line up with its arc.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto lineWidth = juce::jmin (radius / 2.0f, 8.0f);
    const auto arcRadius = radius - lineWidth / 2.0f;
    const auto centre = bounds.getCentre();
    // Rounds and clamps the value to the five tick indices; 2.6 gives 3, and 7 gives 4.
    const auto current = juce::jlimit (0, 4, juce::roundToInt (slider.getValue()));

    // A factor of about 0.645 moves each outline channel about a third of the way to white; a
    // channel of 54 becomes 255 - 201 x 0.645, about 125.
    const auto quietTick = EditorPalette::liftedTowardsWhite (slider.findColour (juce::Slider::rotarySliderOutlineColourId), 0.64516133f)
                               .withAlpha ((juce::uint8) 0xb8);

    for (int i = 0; i < 5; ++i)
    {
        // Ticks fall at quarter steps of the sweep, so i = 0 sits at startAngle and i = 4 at
        // endAngle. The minus half-pi turns the slider's angle, measured from the top, into the
        // cos/sin frame, where zero points right.
        const auto angle = startAngle + (float) i * 0.25f * (endAngle - startAngle) - juce::MathConstants<float>::halfPi;
        const bool isCurrent = i == current;
        // The ticks start 0.72 line widths past the arc's centre line, which leaves them 0.22
        // widths clear of the arc's outer edge.
        const auto inner = arcRadius + 0.72f * lineWidth;
        const auto outer = inner + (isCurrent ? 6.5f : 4.5f);
        const auto direction = juce::Point<float> (std::cos (angle), std::sin (angle));

        g.setColour (isCurrent ? slider.findColour (juce::Slider::thumbColourId) : quietTick);
        g.drawLine ({ centre + direction * inner, centre + direction * outer }, isCurrent ? 2.0f : 1.25f);
    }
}

//==================================================================================================
EditorButtonLookAndFeel::EditorButtonLookAndFeel()
{
    // Set on this look, so popup menus of every component that uses it, combo box lists included,
    // take the palette's menu colours.
    setColour (juce::PopupMenu::backgroundColourId, EditorPalette::menuBackground);
    setColour (juce::PopupMenu::textColourId, EditorPalette::menuText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, EditorPalette::menuHighlight);
    setColour (juce::PopupMenu::highlightedTextColourId, EditorPalette::menuHighlightedText);
}

void EditorButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                    bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    const bool enabled = button.isEnabled();
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);

    // An on button's fill starts from the on colour. A red channel of 100, highlighted, becomes
    // 255 - 155 x 0.926 = 111; pressed as well, it becomes 111 x 0.893 = 99.
    auto fill = on ? onColour : backgroundColour;
    if (highlighted)
        fill = EditorPalette::liftedTowardsWhite (fill, 0.9259259f);
    if (down)
        fill = EditorPalette::scaledChannels (fill, 0.8928571f);
    if (! enabled)
        fill = fill.withMultipliedAlpha (0.48f);

    const bool flatLeft = button.isConnectedOnLeft(), flatRight = button.isConnectedOnRight();
    const bool flatTop = button.isConnectedOnTop(), flatBottom = button.isConnectedOnBottom();
    const auto body = bodyOf (button.getWidth(), button.getHeight());

    juce::Path path;
    // A corner is rounded only when neither edge meeting there is connected, so grouped buttons
    // join flat. A button connected on its left gets square top-left and bottom-left corners.
    path.addRoundedRectangle (body.getX(), body.getY(), body.getWidth(), body.getHeight(), cornerRadius, cornerRadius,
                              ! (flatLeft || flatTop), ! (flatRight || flatTop), ! (flatLeft || flatBottom), ! (flatRight || flatBottom));
    g.setColour (fill);
    g.fillPath (path);

    // Off, the outline is the final fill lifted further towards white, so it follows the hover and
    // press shading.
    auto outline = on ? onColour : EditorPalette::liftedTowardsWhite (fill, 0.7407407f);
    outline = outline.withMultipliedAlpha (enabled ? 0.7f : 0.34f);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (on ? 1.4f : 1.0f));

    // Drawn last so that the mark covers both the fill and the outline.
    if (zavrok::FocusMark::isShownOn (button))
        zavrok::FocusMark::drawOver (g, button, button.getLocalBounds().toFloat(), cornerRadius, fill);
}

void EditorButtonLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto body = bodyOf (width, height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (body, cornerRadius);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (body, cornerRadius, 1.0f);

    // The arrow is centred in the rightmost 20 px, or in the whole width when the box is narrower;
    // a width of 100 gives cx = 90. Because of integer division, heights of 24 and 25 both give cy
    // = 12.
    const int arrowZone = juce::jmin (width, 20);
    const auto cx = (float) (width - arrowZone + arrowZone / 2);
    const auto cy = (float) (height / 4 + (height - 2 * (height / 4)) / 2);

    juce::Path arrow;
    // A downward chevron, 8 px wide and 4 px tall.
    arrow.startNewSubPath (cx - 4.0f, cy - 2.0f);
    arrow.lineTo (cx, cy + 2.0f);
    arrow.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));

    // Also while its text is being typed (the box's label holds the focus then).
    if (zavrok::FocusMark::isShownOn (box))
        zavrok::FocusMark::draw (g, juce::Rectangle<int> (width, height).toFloat(), cornerRadius);
}

juce::PopupMenu::Options EditorButtonLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Inside the canvas, whatever the window's scale.
    return zavrok::PopupMenuPlacement::placePopupMenu (juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label));
}

void EditorButtonLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto colour = editor.findColour (juce::TextEditor::backgroundColourId);
    // A disabled field keeps its colour at 48% of its alpha.
    if (! editor.isEnabled())
        colour = colour.withMultipliedAlpha (0.48f);
    g.setColour (colour);
    g.fillRoundedRectangle (bodyOf (width, height), cornerRadius);
}

void EditorButtonLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A field with the keys wears the focus mark instead of its outline, in its own focused
    // colour made opaque (teal, or a kit row's colour), so that it reads at every scale.
    // The text field of an editable combo box: the box draws the mark round both.
    if (editor.findParentComponentOfClass<juce::ComboBox>() != nullptr)
        return;
    // A disabled field never shows the mark; it falls through to the dimmed outline below.
    if (editor.isEnabled() && zavrok::FocusMark::isShownOn (editor))
    {
        const auto own = editor.findColour (juce::TextEditor::focusedOutlineColourId);
        // A transparent focused colour falls back to the mark's default colour.
        const auto ring = own.isTransparent() ? juce::Colour (zavrok::FocusMark::colour) : own.withAlpha (1.0f);
        zavrok::FocusMark::draw (g, juce::Rectangle<int> (width, height).toFloat(), cornerRadius, ring);
        return;
    }
    auto colour = editor.findColour (juce::TextEditor::outlineColourId);
    if (! editor.isEnabled())
        colour = colour.withMultipliedAlpha (0.42f);
    g.setColour (colour);
    g.drawRoundedRectangle (bodyOf (width, height), cornerRadius, 1.0f);
}

//==================================================================================================
void FillModeButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                      bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    const bool enabled = button.isEnabled();

    auto fill = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;
    // The lift is stronger when the button is on: 1/1.12, about 0.893, against 1/1.08, about 0.926
    // when off.
    if (highlighted)
        fill = EditorPalette::liftedTowardsWhite (fill, on ? 1.0f / 1.12f : 1.0f / 1.08f);
    if (down)
        fill = EditorPalette::scaledChannels (fill, 1.0f / 1.12f);
    if (! enabled)
        fill = fill.withMultipliedAlpha (0.48f);

    const auto body = bodyOf (button.getWidth(), button.getHeight());
    // A 20% black copy of the body, one pixel lower, shows beneath it as a drop shadow.
    g.setColour (EditorPalette::black.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (body.translated (0.0f, 1.0f), cornerRadius);
    g.setColour (fill);
    g.fillRoundedRectangle (body, cornerRadius);

    // The sheen covers the top 45% of the height minus 2 px, clamped at 0; a 30 px button gets
    // 11.5 px.
    const auto sheenHeight = juce::jmax (0.0f, (float) button.getHeight() * 0.45f - 2.0f);
    g.setColour (EditorPalette::white.withAlpha (on ? 0.14f : 0.07f));
    g.fillRoundedRectangle (body.withHeight (sheenHeight), 5.0f);

    // Looked up through the button's colour chain, so each fill button can set its own outline
    // under this id.
    auto outline = button.findColour (outlineColourId);
    if (highlighted || on)
        outline = EditorPalette::liftedTowardsWhite (outline, 1.0f / 1.1f);
    if (! enabled)
        outline = outline.withMultipliedAlpha (0.55f);
    g.setColour (outline);
    g.drawRoundedRectangle (body, cornerRadius, on ? 1.6f : 1.2f);
}

void FillModeButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.52f);
    g.setColour (colour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The text is inset 6 px at each side and 1 px at top and bottom, with no ellipsis.
    g.drawText (button.getButtonText(), juce::Rectangle<int> (6, 1, button.getWidth() - 12, button.getHeight() - 2),
                juce::Justification::centred, false);
}
} // namespace EditorLook
