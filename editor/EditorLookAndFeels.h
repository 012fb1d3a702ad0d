#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's three looks. The window owns one of each; the button look is the window's own look
// and so every child's unless the child sets another. Message thread only.
namespace EditorLook
{
// The rotary knob with five ticks around it, one per speed; the current speed's tick is longer.
class SpeedSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle,
                           juce::Slider&) override;
};

// Rounded buttons, combo boxes and text fields of the window, and its popup menu colours. Each
// control with the keyboard focus wears the focus mark (kit/ui/FocusMark.h).
class EditorButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EditorButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

// The fill button: a raised body with a sheen and an outline in the button's own outline colour.
class FillModeButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The colour id under which the fill button keeps its outline colour.
    static constexpr int outlineColourId = 0x2002101;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
} // namespace EditorLook
