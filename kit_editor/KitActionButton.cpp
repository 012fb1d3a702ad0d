#include "kit_editor/KitActionButton.h"

void KitActionButton::mouseDrag (const juce::MouseEvent& event)
{
    if (isDown() && getLocalBounds().toFloat().contains (event.position))
        return;
    juce::TextButton::mouseDrag (event);
}
