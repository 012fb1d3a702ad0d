#pragma once
// A canvas of the window's size on the virtual display holding one dialog, so that the dialog can
// take the keyboard focus and be driven by clicks and keys as in the window.
#include "tests/support/WindowTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace DravoTest
{
template <typename Overlay> struct OverlayTestHost : juce::Component
{
    static constexpr juce::uint32 backgroundColour = 0xff181926;

    OverlayTestHost()
    {
        addChildComponent (overlay);
        setSize (960, 518);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        pumpMessages (20);
    }
    ~OverlayTestHost() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (backgroundColour)); }

    // Clicks the middle of a child of the dialog, as the user would.
    void clickOn (juce::Component& child)
    {
        click (*this, getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat());
        pumpMessages (5);
    }

    // Types text into whatever has the keyboard focus, one key at a time.
    void type (const juce::String& text)
    {
        for (auto character : text)
            pressKey (*this, juce::KeyPress (character, {}, character));
        pumpMessages (5);
    }

    // A key, then the message loop for the text fields' and buttons' posted reactions.
    bool press (const juce::KeyPress& key)
    {
        const bool taken = pressKey (*this, key);
        pumpMessages (5);
        return taken;
    }

    // The colour a scrim or card colour shows at over this canvas.
    static juce::Colour over (juce::uint32 colour) { return juce::Colour (backgroundColour).overlaidWith (juce::Colour (colour)); }

    Overlay overlay;
};

inline bool coloursClose (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
        && std::abs (a.getBlue() - b.getBlue()) <= 2;
}

// A button's face as JUCE 7's look draws it without the keyboard focus: its colour 10 % less saturated.
inline juce::Colour buttonFace (juce::uint32 colour) { return juce::Colour (colour).withMultipliedSaturation (0.9f); }

inline const juce::KeyPress escape { juce::KeyPress::escapeKey };
inline const juce::KeyPress returnKey { juce::KeyPress::returnKey };
} // namespace DravoTest
