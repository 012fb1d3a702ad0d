#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The mark a control draws while the keyboard is on it, so that a user sees what Return and
// Space will press. One ring for every control of every card and dialog: an opaque line inside
// the control's edge, at least two screen pixels wide at any window scale (a thin line at 50 %
// would blur into the control's own outline). Drawn by the looks, message thread only.
namespace zavrok::FocusMark
{
inline constexpr juce::uint32 colour = 0xff8bd5ca; // the window's teal
inline constexpr juce::uint32 colourOnLight = 0xfff4f7ff; // the window's brightest text
inline constexpr juce::uint32 innerLineOnLight = 0xff181926; // the window's background

// A control marked as the one Return presses while its card itself holds the keys (the card,
// not a control in it, has the focus) shows the mark then too.
inline constexpr const char* returnDefaultProperty = "pressedByReturn";

// The ring's colour over a control filled with `fill`: teal on the window's dark controls; on a
// light coloured control (a teal primary button, a pink one that discards) neither teal nor a dark
// edge would read as a ring, so the ring there is near white with a dark line inside it.
juce::Colour colourOver (juce::Colour fill);
bool isLightFill (juce::Colour fill);

// True while the control or a child of it has the keyboard focus, or while it is its card's
// Return default and the card itself has the focus.
bool isShownOn (const juce::Component& control);

// The ring's width in the component's units for the scale `g` draws at.
float thicknessFor (const juce::Graphics& g);

// Strokes the ring inside `bounds` (the whole line stays within them, so a control's clip
// never cuts it) with the given corner radius.
void draw (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour ringColour = juce::Colour (colour));
// The ring for `control` filled with `fill`, with the inner line on a light fill: there ring and
// line sit on whole screen pixels of the control's window, the line one pixel wide.
void drawOver (juce::Graphics& g, const juce::Component& control, juce::Rectangle<float> bounds, float cornerRadius, juce::Colour fill);
} // namespace zavrok::FocusMark

namespace zavrok
{
// A text link that wears the focus mark while it has the keys (Return follows it).
class MarkedHyperlinkButton : public juce::HyperlinkButton
{
public:
    using juce::HyperlinkButton::HyperlinkButton;
    void paintOverChildren (juce::Graphics&) override;
};

// A combo box whose look draws the mark round it while its text field has the keys: redrawn
// when the keys move in or out of that field, which the box itself is not told of.
class MarkedComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    void focusOfChildComponentChanged (FocusChangeType) override;
};

// An icon button without a button body: the mark goes over its icon, which may reach its edges.
class MarkedDrawableButton : public juce::DrawableButton
{
public:
    using juce::DrawableButton::DrawableButton;
    void paintOverChildren (juce::Graphics&) override;
};
} // namespace zavrok
