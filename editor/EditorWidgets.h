#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's two small painted components. Message thread only.
namespace EditorWidgets
{
// "Auto-Advance": a toggle drawn as a pill with a round indicator; on while section playback
// follows the host.
class AutoAdvanceButton : public juce::TextButton
{
public:
    AutoAdvanceButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The click-through card that follows a chain entry while it is dragged.
class PatternDragGhost : public juce::Component
{
public:
    PatternDragGhost();
    void paint (juce::Graphics&) override;

    juce::String patternName;
};
} // namespace EditorWidgets
