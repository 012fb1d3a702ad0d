#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrok::PopupMenuPlacement
{
// The invisible area inside which popup menus open. The owner adds it, visible, as the last
// child of the component that menus must stay within (the confining component); placement
// moves and resizes it before each menu. It paints nothing and lets clicks through to what lies
// below, while the menu shown inside it receives them.
class Host : public juce::Component
{
public:
    Host();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Host)
};

// Message thread only. Call with the caller's options (target component already set, which also
// sets the target screen area) just before juce::PopupMenu::showMenuAsync. Finds the Host nearest
// the target (the target's own children first, then its parent's, and so on; the first Host in
// child order at a level), moves it to the free room above or below the target within a 4-pixel
// margin of the confining component, and returns options that open the menu inside it from an
// anchor that starts on the line next to the target and reaches a few pixels into the host. Options without a target component, or with no
// Host among the children of the target and its ancestors, come back unchanged.
juce::PopupMenu::Options placePopupMenu (juce::PopupMenu::Options options);
} // namespace zavrok::PopupMenuPlacement
