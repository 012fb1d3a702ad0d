#include "kit_editor/KitActionButton.h"

#include <utility>

void KitActionButton::mouseDown (const juce::MouseEvent& event)
{
    pressedHere = isEnabled();
    juce::TextButton::mouseDown (event);
}

void KitActionButton::mouseDrag (const juce::MouseEvent& event)
{
    if (isDown() && getLocalBounds().toFloat().contains (event.position))
        return;
    juce::TextButton::mouseDrag (event);
}

void KitActionButton::mouseUp (const juce::MouseEvent& event)
{
    // Released where it was pressed, by the events' account: a click, whatever state a refresh in
    // between read from the live pointer.
    if (std::exchange (pressedHere, false) && isEnabled() && isShowing() && getLocalBounds().toFloat().contains (event.position))
        setState (buttonDown);
    juce::TextButton::mouseUp (event);
}
