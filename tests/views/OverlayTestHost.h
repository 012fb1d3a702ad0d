#pragma once
// A canvas of the window's size holding one dialog, so that the dialog can take the keyboard focus
// and be driven by clicks and keys as in the window.
#include "tests/support/WindowTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace DravoTest
{
// A desktop window that exists for JUCE alone and always holds the keyboard focus. On the shared
// virtual display the test programs that ctest runs side by side take the X focus from one
// another, and JUCE drops its focused component when its window loses it, so focus checks on a
// real window fail now and then. Keys, focus and painting need no real window.
class FocusedHeadlessPeer : public juce::ComponentPeer
{
public:
    FocusedHeadlessPeer (juce::Component& owner, int flags) : ComponentPeer (owner, flags), area (owner.getBounds()) {}

    using ComponentPeer::globalToLocal;
    using ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { area = newBounds; }
    juce::Rectangle<int> getBounds() const override { return area; }
    juce::Point<float> localToGlobal (juce::Point<float> point) override { return point + area.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> point) override { return point - area.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> point, bool) const override { return area.withZeroOrigin().contains (point); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return true; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }

private:
    juce::Rectangle<int> area;
};

template <typename Overlay>
struct OverlayTestHost : juce::Component
{
    static constexpr juce::uint32 backgroundColour = 0xff181926;

    OverlayTestHost()
    {
        addChildComponent (overlay);
        setSize (960, 518);
        addToDesktop (0);
        setVisible (true);
    }
    ~OverlayTestHost() override { removeFromDesktop(); }

    juce::ComponentPeer* createNewPeer (int windowStyle, void*) override { return new FocusedHeadlessPeer (*this, windowStyle); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (backgroundColour)); }

    // Clicks the middle of a child of the dialog, as the user would.
    void clickOn (juce::Component& child)
    {
        click (*this, getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat());
        handlePostedMessages();
    }

    // Types text into whatever has the keyboard focus, one key at a time.
    void type (const juce::String& text)
    {
        for (auto character : text)
            pressKey (*this, juce::KeyPress (character, {}, character));
        handlePostedMessages();
    }

    // A key, then the message loop for the text fields' and buttons' posted reactions.
    bool press (const juce::KeyPress& key)
    {
        const bool taken = pressKey (*this, key);
        handlePostedMessages();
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

// A key pressed with the focus on one part of an overlay, and whether it closes the overlay.
struct KeyAtFocusCase
{
    const char* what;
    std::function<void()> focus;
    juce::KeyPress key;
    bool closes;
};
} // namespace DravoTest
