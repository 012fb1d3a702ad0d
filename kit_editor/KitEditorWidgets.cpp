/*
 * Paints the kit overlay's small widgets and handles their keys, clicks and focus; they hold no
 * kit data and reach their owner only through the callbacks it sets. The anonymous helpers give
 * them one look: outlines inset by half a pixel, dimming when the widget or its direct parent is
 * disabled, and a shared focus mark. Icons are paths on a 16 by 16 grid that each icon button
 * centres in itself.
 */
#include "kit_editor/KitEditorWidgets.h"

#include "kit/ui/FocusMark.h"
#include "views/EditorPalette.h"

namespace
{
constexpr juce::uint32 outline = EditorPalette::argb::overlay;
constexpr juce::uint32 subtext = EditorPalette::argb::subtext;
constexpr juce::uint32 recordIcon = 0xfff38ba8;

// Half a pixel in and one pixel smaller, so a 1-pixel stroke stays inside the component: a 20 by
// 10 button gives (0.5, 0.5, 19, 9); jmax keeps an empty component at size 0.
juce::Rectangle<float> insetBounds (const juce::Component& c)
{
    return { 0.5f, 0.5f, (float) juce::jmax (c.getWidth() - 1, 0), (float) juce::jmax (c.getHeight() - 1, 0) };
}

bool isFocused (const juce::Component& c) { return zavrok::FocusMark::isShownOn (c); }

// The one focus mark of the cards, inside the widget's edge.
void drawFocusMark (juce::Graphics& g, const juce::Component& c, float corner)
{
    zavrok::FocusMark::draw (g, c.getLocalBounds().toFloat(), corner);
}

// Only the direct parent is checked, so a widget inside a disabled card paints dimmed even while
// it is itself enabled.
bool isDisabled (const juce::Component& c)
{
    return ! c.isEnabled() || (c.getParentComponent() != nullptr && ! c.getParentComponent()->isEnabled());
}

// Multiplies the colour's existing alpha: alpha 200 with factor 0.45 gives 90; jmin caps factors
// above 1 at 255.
juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * factor)));
}

bool plainKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

// A left-pointing chevron at x 2 with a shaft that curves down and back to end at (9, 14); the
// redo icon is this path mirrored.
juce::Path undoArrow()
{
    juce::Path p;
    p.startNewSubPath (6.0f, 2.0f);
    p.lineTo (2.0f, 6.0f);
    p.lineTo (6.0f, 10.0f);
    p.startNewSubPath (2.0f, 6.0f);
    p.lineTo (9.0f, 6.0f);
    p.cubicTo (15.0f, 6.0f, 15.0f, 14.0f, 9.0f, 14.0f);
    return p;
}

// A five-pointed star centred at (8, 8), inner radius 3.4 and outer 7, so it fits the 16-unit
// grid.
juce::Path star()
{
    juce::Path p;
    p.addStar ({ 8.0f, 8.0f }, 5, 3.4f, 7.0f);
    return p;
}
} // namespace

// --- KitAddSoundRow ----------------------------------------------------------------------------

void KitAddSoundRow::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto accent = findColour (juce::TextButton::textColourOffId);
    const auto r = insetBounds (*this);
    // A press blends 20% of the accent into the window background, a hover 12%, otherwise the
    // background stays plain.
    const float blend = down ? 0.2f : highlighted ? 0.12f : 0.0f;
    g.setColour (EditorPalette::windowBackground.interpolatedWith (accent, blend));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (highlighted ? accent : juce::Colour (outline));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
    if (isFocused (*this))
        drawFocusMark (g, *this, 5.0f);

    const float fade = isDisabled (*this) ? 0.4f : 1.0f;
    // The title takes the top 24 pixels or the whole height if less; the subtitle gets the rest,
    // clamped at zero.
    const int titleHeight = juce::jmin (getHeight(), 24);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.setColour (scaledAlpha (accent, fade));
    g.drawText (getButtonText(), juce::Rectangle<int> (6, 0, juce::jmax (getWidth() - 12, 0), titleHeight),
                juce::Justification::centredLeft, false);

    g.setFont (juce::Font (11.0f));
    g.setColour (scaledAlpha (juce::Colour (subtext), fade));
    // The subtitle follows the button text: while the owner labels it "Cancel" it explains how to
    // finish the capture, otherwise how to start one.
    const auto subtitle = getButtonText() == "Cancel" ? "Play a key or MIDI pad. Click to cancel." : "Click to record a MIDI note";
    g.drawText (subtitle, juce::Rectangle<int> (6, titleHeight, juce::jmax (getWidth() - 12, 0), juce::jmax (getHeight() - titleHeight, 0)),
                juce::Justification::centredLeft, false);
}

// --- KitIconButton -----------------------------------------------------------------------------

KitIconButton::KitIconButton (Kind k) : juce::Button ({}), kind (k) {}

void KitIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const bool disabled = isDisabled (*this);
    auto background = findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    // Press and hover move the background toward the palette text colour by 16% and 8%.
    if (down)
        background = background.interpolatedWith (EditorPalette::text, 0.16f);
    else if (highlighted)
        background = background.interpolatedWith (EditorPalette::text, 0.08f);
    if (disabled)
        background = scaledAlpha (background, 0.45f);

    const auto r = insetBounds (*this);
    g.setColour (background);
    g.fillRoundedRectangle (r, 4.0f);
    // With focus, the focus mark replaces the outline; otherwise a toggled-on button is outlined
    // in its on text colour.
    if (isFocused (*this))
    {
        drawFocusMark (g, *this, 4.0f);
    }
    else
    {
        g.setColour (on ? findColour (juce::TextButton::textColourOnId) : juce::Colour (outline));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
    }

    // The record icon keeps its own fixed colour in both toggle states; every other icon uses the
    // on or off text colour.
    auto iconColour = kind == record ? juce::Colour (recordIcon)
                                     : findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (disabled)
        iconColour = scaledAlpha (iconColour, 0.35f);
    g.setColour (iconColour);

    const float shift = down ? 1.0f : 0.0f;
    // Integer division centres the 16-unit box: a 28-pixel-wide button puts it at x 6; a press
    // shifts it one pixel right and down.
    const auto box = juce::AffineTransform::translation ((float) ((getWidth() - 16) / 2) + shift, (float) ((getHeight() - 16) / 2) + shift);
    const juce::PathStrokeType rounded (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType mitered (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    switch (kind)
    {
    case undo:
        g.strokePath (undoArrow(), rounded, box);
        break;
    case redo:
        // Mirrors about x = 0 and moves right by 16, so each x becomes 16 - x before centring: the
        // chevron tip at 2 lands at 14.
        g.strokePath (undoArrow(), rounded, juce::AffineTransform::scale (-1.0f, 1.0f).translated (16.0f, 0.0f).followedBy (box));
        break;
    case defaultStar:
        // Filled while toggled on (the startup favourite), outlined otherwise.
        if (on)
            g.fillPath (star(), box);
        else
            g.strokePath (star(), mitered, box);
        break;
    case play:
    {
        juce::Path p;
        p.addTriangle (3.0f, 1.0f, 3.0f, 15.0f, 15.0f, 8.0f);
        g.fillPath (p, box);
        break;
    }
    case record:
    {
        juce::Path p;
        // On draws a stop square, off a round record dot.
        if (on)
            p.addRectangle (3.0f, 3.0f, 10.0f, 10.0f);
        else
            p.addEllipse (2.0f, 2.0f, 12.0f, 12.0f);
        g.fillPath (p, box);
        break;
    }
    case remove:
    {
        juce::Path p;
        p.startNewSubPath (3.0f, 5.0f);
        p.lineTo (13.0f, 5.0f);
        p.startNewSubPath (6.0f, 3.0f);
        p.lineTo (10.0f, 3.0f);
        p.startNewSubPath (4.0f, 7.0f);
        p.lineTo (5.0f, 14.0f);
        p.lineTo (11.0f, 14.0f);
        p.lineTo (12.0f, 7.0f);
        g.strokePath (p, mitered, box);
        break;
    }
    }
}

// --- KitSoundNameLabel -------------------------------------------------------------------------

void KitSoundNameLabel::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void KitSoundNameLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void KitSoundNameLabel::mouseUp (const juce::MouseEvent& e)
{
    // Only a plain left click released inside the label without a drag activates it, so releasing
    // outside cancels as on a button.
    if (isEnabled() && ! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isRightButtonDown() && ! e.mods.isPopupMenu()
        && getLocalBounds().contains (e.getPosition()))
        activate();
}

void KitSoundNameLabel::visibilityChanged()
{
    // Drops the hover flag so the underline is not still drawn when the label shows again.
    if (! isVisible())
        hovered = false;
}

void KitSoundNameLabel::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLabel (g, *this);
    // The underline sits two pixels above the bottom while hovered or while the label or a child
    // has the keyboard focus.
    if (isEnabled() && getWidth() > 0 && (hovered || hasKeyboardFocus (true)))
    {
        g.setColour (findColour (juce::Label::textColourId));
        g.fillRect (0, getHeight() - 2, getWidth(), 1);
    }
    if (isEnabled() && isFocused (*this))
        drawFocusMark (g, *this, 4.0f);
}

bool KitSoundNameLabel::keyPressed (const juce::KeyPress& key)
{
    const bool activationKey = key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::F2Key;
    // Return or F2 without Shift, Ctrl or Alt opens the rename; other keys return false and go on
    // to the parent.
    if (isEnabled() && onActivate != nullptr && activationKey && plainKey (key))
    {
        activate();
        return true;
    }
    return false;
}

void KitSoundNameLabel::focusGained (FocusChangeType cause)
{
    juce::Label::focusGained (cause);
    repaint();
}

void KitSoundNameLabel::focusLost (FocusChangeType cause)
{
    juce::Label::focusLost (cause);
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> KitSoundNameLabel::createAccessibilityHandler()
{
    // The SafePointer makes a later accessibility press do nothing once the label is gone.
    juce::Component::SafePointer<KitSoundNameLabel> self (this);
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button, juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [self] {
            if (self != nullptr && self->isEnabled())
                self->activate();
        }));
}

void KitSoundNameLabel::activate()
{
    // Activation may rebuild the card that holds this label.
    if (auto callback = onActivate)
        callback();
}

// --- KitNoteChip -------------------------------------------------------------------------------

void KitNoteChip::paint (juce::Graphics& g)
{
    const auto c = findColour (juce::Label::textColourId);
    const auto r = insetBounds (*this);
    // Fill alpha is 255 when highlighted, 46 when selected, 18 otherwise; the outline is opaque
    // and 1 pixel when selected, alpha 89 and 0.6 pixel otherwise.
    g.setColour (c.withAlpha ((juce::uint8) (highlighted ? 255 : selected ? 46 : 18)));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (c.withAlpha ((juce::uint8) (selected ? 255 : 89)));
    g.drawRoundedRectangle (r, 3.0f, selected ? 1.0f : 0.6f);
    g.setFont (getFont());
    // A highlighted chip is filled with the full row colour, so its text switches to the card
    // colour to contrast with it.
    g.setColour (highlighted ? EditorPalette::card : c);
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, false);
}

// --- KitSoundSelectButton ----------------------------------------------------------------------

void KitSoundSelectButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (highlighted || down)
    {
        g.setColour (EditorPalette::teal.withAlpha ((juce::uint8) 0x00)
                         .withAlpha ((juce::uint8) juce::roundToInt ((down ? 0.16f : 0.08f) * 255.0f)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
    if (isFocused (*this))
        drawFocusMark (g, *this, 4.0f);

    auto colour = findColour (juce::TextButton::textColourOffId);
    if (isDisabled (*this))
        colour = scaledAlpha (colour, 0.48f);
    g.setColour (colour);
    // The toggle state marks the chosen tab in bold; the name keeps to an 18-pixel strip at the
    // top.
    g.setFont (juce::Font (15.0f, getToggleState() ? juce::Font::bold : juce::Font::plain));
    g.drawText (getButtonText(), juce::Rectangle<int> (6, 0, juce::jmax (getWidth() - 12, 0), 18), juce::Justification::centredLeft, true);
}

// --- KitDraftNameEditor ------------------------------------------------------------------------

bool KitDraftNameEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // Ctrl+Z with or without Shift goes to the handler when one is set, and its result tells
    // whether the key was used; without a handler the editor's own text undo runs.
    if (mods.isCtrlDown() && ! mods.isAltDown() && (code == 'Z' || code == 'z') && undoRedoKeyHandler != nullptr)
        return undoRedoKeyHandler (key);
    return juce::TextEditor::keyPressed (key);
}

// --- KitTooltipWindow --------------------------------------------------------------------------

KitTooltipWindow::KitTooltipWindow (juce::Component* parent)
    : juce::TooltipWindow (parent, 500), look (std::make_unique<juce::LookAndFeel_V4>())
{
    setComponentID ("kit-tooltips");
    // The tooltip colours sit on a LookAndFeel_V4 owned by the window, independent of the parent's
    // look.
    look->setColour (juce::TooltipWindow::backgroundColourId, EditorPalette::surface);
    look->setColour (juce::TooltipWindow::textColourId, EditorPalette::text);
    look->setColour (juce::TooltipWindow::outlineColourId, EditorPalette::mutedOutline);
    setLookAndFeel (look.get());
}

// Detaches the look before the unique_ptr frees it, so the window never refers to a deleted
// LookAndFeel.
KitTooltipWindow::~KitTooltipWindow() { setLookAndFeel (nullptr); }

juce::String KitTooltipWindow::getTipFor (juce::Component& component)
{
    // With no showsTipFor set no tooltip shows at all; with one, only components it accepts get
    // their usual tip.
    if (showsTipFor != nullptr && showsTipFor (component))
        return juce::TooltipWindow::getTipFor (component);
    return {};
}
