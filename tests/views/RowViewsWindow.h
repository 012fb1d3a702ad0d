#pragma once
// A desktop window holding the window's 960 x 518 canvas, for views whose menus must really open:
// the canvas ends with the kit's popup-menu host, and its look places combo-box menus through it
// as the plug-in window's look does. Menus are then found as visible children of the host and
// driven with the keys a user would press.
#include "kit/ui/PopupMenuPlacement.h"

#include "tests/support/WindowTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace DravoTest
{
struct MenuPlacingLook : public juce::LookAndFeel_V4
{
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
    {
        return zavrok::PopupMenuPlacement::placePopupMenu (juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label));
    }
};

// The canvas paints the window's background, so pictures show the views as the window does.
struct RowViewsCanvas : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff181926)); }
};

struct RowViewsWindow
{
    static constexpr int canvasWidth = 960;
    static constexpr int canvasHeight = 518;

    RowViewsWindow()
    {
        canvas.setLookAndFeel (&look);
        canvas.setBounds (30, 30, canvasWidth, canvasHeight);
        canvas.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        canvas.setVisible (true);
    }

    ~RowViewsWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        handlePostedMessages (2);
        canvas.removeAllChildren();
        canvas.setLookAndFeel (nullptr);
    }

    // Adds a view at canvas bounds, keeping the menu host last (on top).
    void place (juce::Component& view, juce::Rectangle<int> bounds)
    {
        canvas.addAndMakeVisible (view);
        view.setBounds (bounds);
        if (menuHost.getParentComponent() != &canvas)
            canvas.addAndMakeVisible (menuHost);
        menuHost.toFront (false);
    }

    // The open menu windows, the first opened first.
    std::vector<juce::Component*> openMenus()
    {
        std::vector<juce::Component*> menus;
        for (auto* child : menuHost.getChildren())
            if (child->isVisible())
                menus.push_back (child);
        return menus;
    }

    juce::Component* topMenu()
    {
        const auto menus = openMenus();
        return menus.empty() ? nullptr : menus.back();
    }

    // Runs the message loop only until a menu opens; keys are then pressed at once.
    juce::Component* waitForMenu()
    {
        if (auto* menu = topMenu())
            return menu;
        return pumpUntilChildShows (menuHost);
    }

    // Runs `act` on the top menu as soon as one opens, before the menu's own timer can close it;
    // for a combo box, whose list opens from the message queue after the press. False when none
    // opened.
    bool withMenu (std::function<void (juce::Component& menu)> act)
    {
        return actOnChildWhenShown (menuHost, [this, act = std::move (act)] (juce::Component&) {
            if (auto* menu = topMenu())
                act (*menu);
        });
    }

    void press (juce::Component& menu, int keyCode, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            pressKey (menu, juce::KeyPress (keyCode));
    }

    MenuPlacingLook look;
    RowViewsCanvas canvas;
    zavrok::PopupMenuPlacement::Host menuHost;
};

// The rows of the grid panel at scale 1: the window's layout gives row i the canvas span
// from 138 + round(i * 254 / 6) to 138 + round((i + 1) * 254 / 6).
inline juce::Range<int> gridRowSpan (int row)
{
    const double h = 254.0 / 6.0;
    const int y0 = juce::roundToInt (row * h), y1 = juce::roundToInt ((row + 1) * h);
    return { 138 + y0, 138 + y1 };
}
} // namespace DravoTest
