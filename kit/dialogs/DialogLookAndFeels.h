#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrok::dialogs
{
// The drawing of the kit dialogs' buttons and toggles. The support form and the welcome card
// share it and differ only in the numbers of their style; both wear the one focus mark
// (kit/ui/FocusMark.h) on the control with the keys.
struct ButtonStyle
{
    juce::Colour highlightTarget;
    float highlightMix;
    juce::Colour pressTarget;
    float pressMix;
    float disabledFillAlpha;
    bool outlineShowsPrimary; // accent outline on "isPrimary" buttons
    float outlineAlpha, outlineAlphaHighlighted;
    float fontHeight, textInset, disabledTextAlpha;
};

struct ToggleStyle
{
    float fontHeight;
    float disabledBoxAlpha, disabledTextAlpha;
};

ButtonStyle supportButtonStyle();
ButtonStyle welcomeButtonStyle();
ToggleStyle supportToggleStyle();
ToggleStyle welcomeToggleStyle();

class StyledButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit StyledButtonLookAndFeel (ButtonStyle s) : style (s) {}
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

private:
    ButtonStyle style;
};

class StyledToggleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit StyledToggleLookAndFeel (ToggleStyle s) : style (s) {}
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

private:
    ToggleStyle style;
};

// Text editors with a rounded background and an outline, the focus mark while focused.
class RoundedInputStyleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

// The bounds as floats moved by half a pixel and shrunk by one, never negative.
juce::Rectangle<float> insetBounds (juce::Rectangle<int> bounds);

// The dimmed backdrop, the card and its header band with only the top corners rounded.
void paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> card, juce::Rectangle<int> header);
} // namespace zavrok::dialogs
