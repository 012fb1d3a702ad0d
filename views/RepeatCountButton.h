#pragma once

#include "views/PopupMenuPresenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small "×n" button on a song-row slot: how many times its chain entry plays (1..8). A click
// opens a menu of the eight counts; a new choice goes to onCountChosen, and the owner rebuilds the
// button with the new count (the button never changes its count by itself). Message thread.
class RepeatCountButton : public juce::Button
{
public:
    RepeatCountButton();
    ~RepeatCountButton() override;

    // The count, the text "×n", the accessible title and the tooltip, for the entry called `name`.
    void setCount (int n, const juce::String& name);

    // Called with a count other than the current one. It may rebuild or delete this button: the
    // button calls a copy and touches nothing of itself afterwards. A menu's answer goes to the
    // callback set when the menu opened, even when the button is gone by then.
    std::function<void (int count)> onCountChosen;

    // Shows the menu; empty means JUCE's own popup menu.
    PopupMenuPresenter menuPresenter;

    // The menu a click opens: ids 1..8 for the counts (0 when dismissed).
    juce::PopupMenu buildRepeatMenu();

    int count = 1;

    class RepeatMenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        RepeatMenuLookAndFeel();
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                        int& idealHeight) override;
    };

    RepeatMenuLookAndFeel repeatMenuLookAndFeel;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepeatCountButton)
};

// "×" followed by the number, as the song views label repeat counts.
juce::String repeatCountText (int n);
