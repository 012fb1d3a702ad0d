#pragma once

#include "views/EditorPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look shared by the window's in-window dialogs: a scrim over the whole canvas, a dark card
// with a header band whose top corners alone are curved, a bold title in the band and a thin
// outline. Message thread.
namespace OverlayCardLook
{
inline constexpr juce::uint32 scrimColour = EditorPalette::argb::scrim;
inline constexpr juce::uint32 cardColour = EditorPalette::argb::card;
inline constexpr juce::uint32 headerColour = EditorPalette::argb::windowBackground;
inline constexpr juce::uint32 titleColour = EditorPalette::argb::text;
inline constexpr juce::uint32 outlineColour = EditorPalette::argb::overlay;
inline constexpr float cornerRadius = 6.0f;
inline constexpr int titleInset = 25;

// Scrim over `overlay`, the card, its header band of `headerHeight` and the title in a bold font
// of `titleHeight`. The outline is drawn last, by paintOutline, over whatever the dialog adds.
void paintCard (juce::Graphics& g, juce::Rectangle<int> overlay, juce::Rectangle<int> card, int headerHeight, const juce::String& title,
                float titleHeight);

void paintOutline (juce::Graphics& g, juce::Rectangle<int> card);

// The card of a dialog: (width, height) centred in `overlay`, integer division.
juce::Rectangle<int> centredCard (juce::Rectangle<int> overlay, int width, int height);
} // namespace OverlayCardLook

// Text, button colour (pressed: 6 % brighter), both text colours and the pointing-hand cursor.
void styleOverlayButton (juce::TextButton& button, const juce::String& text, juce::Colour buttonColour, juce::Colour textColour);

// The cards' three kinds of button on top of styleOverlayButton: plain (light text on the dark
// button), action (teal text, pressed the raised surface) and danger (dark text on red).
void styleOverlayPlainButton (juce::TextButton& button, const juce::String& text);
void styleOverlayActionButton (juce::TextButton& button, const juce::String& text);
void styleOverlayDangerButton (juce::TextButton& button, const juce::String& text);

// The project forms' text fields; multi-line fields wrap and take Return as a new line.
void styleProjectFormEditor (juce::TextEditor& editor, bool multiLine);

// An editable-looking combo box: dark field, light text, teal arrow, the given focus outline.
void styleOverlayComboBox (juce::ComboBox& box, juce::Colour focusedOutline);

// The small bold caption above a form field.
void styleOverlayFieldLabel (juce::Label& label);

// The key, pressed without Shift, Ctrl or Alt: the dialogs' Escape and Return.
bool isPlainOverlayKey (const juce::KeyPress& key, int keyCode);
