#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrok
{
// A scrolling view whose content holds Tab stops: whenever a control inside it takes the keyboard
// focus, the view scrolls just far enough that the control (and a little room round it) is in
// sight, so that the keys never rest on a control, or press it, where nobody sees its mark.
// Message thread only.
class FocusFollowingViewport : public juce::Viewport, private juce::FocusChangeListener
{
public:
    FocusFollowingViewport();
    ~FocusFollowingViewport() override;

    // Scrolls the least distance that shows all of `control` (a child of the viewed content).
    void scrollToShow (juce::Component& control);

private:
    void globalFocusChanged (juce::Component* focused) override;

    JUCE_DECLARE_NON_COPYABLE (FocusFollowingViewport)
};
} // namespace zavrok
