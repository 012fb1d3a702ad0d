/*
 * Draws and styles the in-window dialogs: paintCard lays down the scrim, card, header band and
 * title in that order. paintOutline is meant to be called after the dialog's own content, so the
 * outline sits on top. centredCard gives the card's rectangle. The style functions set colours,
 * fonts and cursors on JUCE buttons, text editors, combo boxes and labels from the shared palette.
 * isPlainOverlayKey tests a key press for the dialogs' key handling.
 */
#include "views/OverlayCardLook.h"

#include "views/EditorPalette.h"

namespace OverlayCardLook
{
void paintCard (juce::Graphics& g, juce::Rectangle<int> overlay, juce::Rectangle<int> card, int headerHeight, const juce::String& title,
                float titleHeight)
{
    // The scrim covers the whole overlay before anything else, so the card and header are painted
    // over it rather than under it.
    g.setColour (juce::Colour (scrimColour));
    g.fillRect (overlay);

    g.setColour (juce::Colour (cardColour));
    g.fillRoundedRectangle (card.toFloat(), cornerRadius);

    // A rounded band, then its lower part filled square, so only the top corners are curved.
    g.setColour (juce::Colour (headerColour));
    // The band's height equals headerHeight. With headerHeight 40, the rounded band spans 40 px,
    // and the square fill below starts 6 px down (the corner radius) and is 34 px high, covering
    // the band's lower rounded corners.
    g.fillRoundedRectangle (card.withHeight (headerHeight).toFloat(), cornerRadius);
    g.fillRect (juce::Rectangle<int> (card.getX(), card.getY() + 6, card.getWidth(), headerHeight - 6));

    g.setColour (juce::Colour (titleColour));
    g.setFont (juce::Font (titleHeight, juce::Font::bold));
    // The title box is inset by titleInset on both sides and is as tall as the header. For a 400
    // px card, the text gets 350 px starting 25 px in, and the last argument lets JUCE shorten
    // text that does not fit.
    g.drawText (title, juce::Rectangle<int> (card.getX() + titleInset, card.getY(), card.getWidth() - 2 * titleInset, headerHeight),
                juce::Justification::centredLeft, true);
}

void paintOutline (juce::Graphics& g, juce::Rectangle<int> card)
{
    g.setColour (juce::Colour (outlineColour));
    // The 2 px stroke is centred on its path, so moving the path 1 px inward keeps the whole
    // stroke inside the card. jmax keeps the size from going negative on a card narrower or
    // shorter than 2 px.
    g.drawRoundedRectangle (
        juce::Rectangle<int> (card.getX() + 1, card.getY() + 1, juce::jmax (card.getWidth() - 2, 0), juce::jmax (card.getHeight() - 2, 0))
            .toFloat(),
        cornerRadius, 2.0f);
}

juce::Rectangle<int> centredCard (juce::Rectangle<int> overlay, int width, int height)
{
    // The position is measured from (0, 0), because the overlay's own x and y are not added. With
    // a 960 x 518 overlay and a 400 x 300 card, this gives x 280 and y 109, since (518 - 300) / 2
    // = 109. A card larger than the overlay gets a negative offset.
    return { (overlay.getWidth() - width) / 2, (overlay.getHeight() - height) / 2, width, height };
}
} // namespace OverlayCardLook

void styleOverlayButton (juce::TextButton& button, const juce::String& text, juce::Colour buttonColour, juce::Colour textColour)
{
    button.setButtonText (text);
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    // The on and off text colours are the same, so only the fill changes while the button is
    // pressed.
    button.setColour (juce::TextButton::buttonOnColourId, buttonColour.brighter (0.06f));
    button.setColour (juce::TextButton::textColourOffId, textColour);
    button.setColour (juce::TextButton::textColourOnId, textColour);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void styleOverlayPlainButton (juce::TextButton& button, const juce::String& text)
{
    styleOverlayButton (button, text, EditorPalette::surface, EditorPalette::text);
}

void styleOverlayActionButton (juce::TextButton& button, const juce::String& text)
{
    styleOverlayButton (button, text, EditorPalette::surface, EditorPalette::teal);
    // This runs after styleOverlayButton so that it replaces the brightened pressed colour set
    // there.
    button.setColour (juce::TextButton::buttonOnColourId, EditorPalette::raisedSurface);
}

void styleOverlayDangerButton (juce::TextButton& button, const juce::String& text)
{
    styleOverlayButton (button, text, EditorPalette::red, EditorPalette::windowBackground);
}

void styleProjectFormEditor (juce::TextEditor& editor, bool multiLine)
{
    // The second argument turns on word wrap, so multi-line fields both wrap and accept Return,
    // while single-line fields do neither.
    editor.setMultiLine (multiLine, multiLine);
    editor.setReturnKeyStartsNewLine (multiLine);
    editor.setColour (juce::TextEditor::backgroundColourId, EditorPalette::windowBackground);
    editor.setColour (juce::TextEditor::textColourId, EditorPalette::text);
    editor.setColour (juce::TextEditor::outlineColourId, EditorPalette::overlay);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, EditorPalette::teal);
    editor.setJustification (multiLine ? juce::Justification::topLeft : juce::Justification::centredLeft);
    // The left indent is 10 px in both modes, and the top indent is 6 px for multi-line fields and
    // 5 px for single-line ones.
    editor.setIndents (10, multiLine ? 6 : 5);
    editor.setFont (juce::Font (15.0f));
}

void styleOverlayComboBox (juce::ComboBox& box, juce::Colour focusedOutline)
{
    box.setColour (juce::ComboBox::backgroundColourId, EditorPalette::windowBackground);
    box.setColour (juce::ComboBox::textColourId, EditorPalette::text);
    box.setColour (juce::ComboBox::outlineColourId, EditorPalette::overlay);
    box.setColour (juce::ComboBox::focusedOutlineColourId, focusedOutline);
    box.setColour (juce::ComboBox::buttonColourId, EditorPalette::surface);
    box.setColour (juce::ComboBox::arrowColourId, EditorPalette::teal);
}

void styleOverlayFieldLabel (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, EditorPalette::subtext);
    label.setFont (juce::Font (12.0f, juce::Font::bold));
}

bool isPlainOverlayKey (const juce::KeyPress& key, int keyCode)
{
    const auto mods = key.getModifiers();
    // The key code must match exactly, and a press with any of Shift, Ctrl or Alt held does not
    // count.
    return key.getKeyCode() == keyCode && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}
