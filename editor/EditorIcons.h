#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's four icons, built from inline SVG the first time one is asked for and kept until the
// window closes. Message thread only.
class EditorIcons
{
public:
    enum class Icon
    {
        speaker,
        mutedSpeaker,
        upChevron,
        minus
    };

    const juce::Drawable& get (Icon);

    // Gives the button a fresh copy of the icon as its only image.
    void setOn (juce::DrawableButton&, Icon);

private:
    std::unique_ptr<juce::Drawable> icons[4];
};
