#pragma once
// Small helpers shared by the dialog tests: a window on the virtual display to host a dialog (so
// keyboard focus works as in the editor), clicks on a child's centre, and colour checks.
#include <juce_gui_basics/juce_gui_basics.h>

namespace DravoTest
{
// A plain window of the given size holding one component that covers it, as the editor holds a dialog.
class DialogHost : public juce::Component
{
public:
    DialogHost (juce::Component& dialog, int width, int height);
    ~DialogHost() override;

private:
    juce::Component& dialog;
};

// Clicks the middle of a child, delivered from `root` as a real click there would be.
void clickOn (juce::Component& root, juce::Component& child);

// Whether two colours differ by at most `tolerance` in every channel (alpha included).
bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 3);

// Whether any pixel of the area (component coordinates) is close to the colour.
bool areaHolds (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour, float scale = 1.0f, int tolerance = 12);

// The colour drawn over an opaque black ground when `colour` is painted with its own alpha.
juce::Colour overBlack (juce::Colour colour);
} // namespace DravoTest
