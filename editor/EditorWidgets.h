#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's small components of its own. Message thread only.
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

// The status line. Knows whether its colours are still the ones the window last asked it to keep,
// so that the 33 ms timer leaves an idle line alone instead of setting its colour on every tick.
class StatusLabel : public juce::Label
{
public:
    void colourChanged() override;

    bool coloursKept = false;
};
} // namespace EditorWidgets
