#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrok
{
// A scrolling view whose content holds Tab stops: whenever a control inside it takes the keyboard
// focus, the view scrolls just far enough that the control (and a little room round it) is in
// sight, so that the keys never rest on a control, or press it, where nobody sees its mark. While
// the view is scrolled (by the wheel or the scroll bar) so that the focused control is out of it,
// no key acts on that control: Return, Space and the rest bring it back into view and do nothing
// more; the scrolling keys scroll the view, and Tab and Escape do what they always do. Every card
// whose body scrolls and holds controls that keys press shows it through this view.
// Message thread only.
class FocusFollowingViewport : public juce::Viewport, private juce::FocusChangeListener
{
public:
    FocusFollowingViewport();
    ~FocusFollowingViewport() override;

    // Scrolls the least distance that shows all of `control` (a child of the viewed content), with
    // some room on the side it comes in from.
    void scrollToShow (juce::Component& control);

    // True while the view shows all of `control` (a control larger than the view: while the view
    // shows as much of it as it can), or when `control` lies outside the viewed content.
    bool isInView (juce::Component& control) const;

private:
    // Listens to the keys of the focused control of the content, ahead of the control itself.
    class KeyGuard : public juce::KeyListener
    {
    public:
        explicit KeyGuard (FocusFollowingViewport& view) : owner (view) {}
        bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;

    private:
        FocusFollowingViewport& owner;
    };

    void globalFocusChanged (juce::Component* focused) override;
    void guard (juce::Component* control);
    bool isInContent (const juce::Component& control) const;

    KeyGuard keyGuard { *this };
    juce::Component::SafePointer<juce::Component> guarded;

    JUCE_DECLARE_NON_COPYABLE (FocusFollowingViewport)
};
} // namespace zavrok
