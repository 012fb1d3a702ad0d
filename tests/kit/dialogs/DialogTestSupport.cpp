/*
 * Implements the dialog test helpers: DialogHost puts the dialog in a temporary desktop window it
 * exactly covers, clickOn converts a child's centre to root coordinates for click, and closeTo,
 * areaHolds and overBlack compare colours in rendered pictures.
 */
#include "tests/kit/dialogs/DialogTestSupport.h"

#include "tests/support/WindowTestSupport.h"

namespace DravoTest
{
DialogHost::DialogHost (juce::Component& d, int width, int height) : dialog (d)
{
    setSize (width, height);
    // addChildComponent leaves the dialog's own visibility as it was; only the window is shown
    // below.
    addChildComponent (dialog);
    dialog.setBounds (getLocalBounds());
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    setVisible (true);
    handlePostedMessages();
}

// The dialog belongs to the test, so it is detached here and left without a parent once the window
// goes.
DialogHost::~DialogHost() { removeChildComponent (&dialog); }

void clickOn (juce::Component& root, juce::Component& child)
{
    click (root, root.getLocalPoint (&child, child.getLocalBounds().getCentre().toFloat()));
}

bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

bool areaHolds (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour, float scale, int tolerance)
{
    // Scales the area into picture pixels and clips it: (10, 10, 5, 5) at scale 2 becomes (20, 20,
    // 10, 10), and an area wholly off the picture finds nothing and returns false.
    const auto scaled = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (picture.getBounds());
    for (int y = scaled.getY(); y < scaled.getBottom(); ++y)
        for (int x = scaled.getX(); x < scaled.getRight(); ++x)
            if (closeTo (picture.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}

juce::Colour overBlack (juce::Colour colour) { return juce::Colours::black.overlaidWith (colour); }
} // namespace DravoTest
