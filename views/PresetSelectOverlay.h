#pragma once

#include "views/PresetBrowserLists.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The pattern browser: an overlay over the whole canvas with a header (title, "Recent", the
// search box, "Close"), a list of categories and a two-column grid of patterns. The window builds
// the lists (buildPresetCategories, collectRecentPatterns), opens it, and learns the user's choice
// through the three callbacks, each given a library index (-2 for "Init / Empty"); the overlay
// never touches the model. Created hidden once; every open replaces the lists and rebuilds every
// button, so an entry stays valid only until the next open. Message thread only.
class PresetSelectOverlay : public juce::Component, public juce::KeyListener
{
public:
    // Colour ids of the browser's buttons: the outline, and the accent bar at the left edge
    // (transparent: no bar, plain text).
    static constexpr int browserOutlineColourId = 0x2002301;
    static constexpr int browserAccentColourId = 0x2002302;

    // Shared by the category and pattern buttons: a rounded face that lightens under the pointer
    // and darkens when pressed, an optional accent bar, and one fitted line of text that leaves
    // room for the user badge when the button's "hasUserBadge" property is set.
    class BrowserButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                                   bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    // One entry of the grid. A right press on a user pattern asks for its menu instead of
    // pressing the button; a right release never clicks.
    class PatternButton : public juce::TextButton
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        std::function<void()> onContextMenu;
        std::function<void()> onChosen; // a left click
        bool isUserPattern = false;

    private:
        using juce::TextButton::clicked;
        void clicked (const juce::ModifierKeys&) override;

        bool swallowRelease = false;
    };

    PresetSelectOverlay();
    ~PresetSelectOverlay() override;

    // Replaces the lists, chooses the mode (a search in progress stays; the recent mode stays
    // while there are recent entries; else the category of the current pattern), rebuilds both
    // lists, shows the overlay in front and gives the search box the keyboard focus.
    void open (std::vector<PresetCategory> newCategories, int newCurrentIndex, juce::String newTitle,
               std::vector<PresetBrowserEntry> newRecentEntries);

    // Selects the category of exactly that name and clears the search; no such category: nothing.
    void selectCategory (const juce::String& name);

    // By one entry in reading order, held at the first and the last entry.
    void moveFocus (int delta);
    bool moveFocusForArrow (const juce::KeyPress& key);
    // Hides the overlay and reports the focused entry; nothing when no entry is shown.
    void activateFocusedPattern();

    // The user-pattern menu in two steps, so that a test can check the items and drive a choice
    // without a menu window: the items, and the answer to a chosen item id.
    juce::PopupMenu buildUserPatternMenu();
    void handleUserPatternMenuResult (int libraryIndex, int result);

    std::function<void (int libraryIndex)> onPatternChosen;
    std::function<void (int libraryIndex)> onDeleteUserPattern;
    std::function<void (int libraryIndex)> onRenameUserPattern;

    std::vector<PresetCategory> categories;
    std::vector<PresetBrowserEntry> recentEntries;
    std::vector<const PresetBrowserEntry*> visibleEntries; // into the two lists above, in display order
    juce::String title { "Select Pattern" };
    int selectedCategory = -1;
    int currentCategory = -1;
    int currentIndex = -1;
    int focusedIndex = -1;
    int focusedRow = -1;
    bool showingRecent = false;

    // Declared before the buttons that use them, so they outlive them.
    BrowserButtonLookAndFeel buttonLook;
    juce::LookAndFeel_V4 menuLookAndFeel;

    juce::TextButton closeButton { "Close" };
    juce::TextButton recentButton { "Recent" };
    juce::TextEditor searchBox;
    juce::Viewport categoriesViewport;
    juce::Viewport patternsViewport;
    juce::Component categoriesContent;
    juce::Component patternsContent;
    juce::Label emptyLabel { {}, "No matching patterns" };
    std::vector<std::unique_ptr<juce::TextButton>> categoryButtons;
    std::vector<std::unique_ptr<PatternButton>> patternButtons;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

private:
    void rebuildCategoryButtons();
    void rebuildPatternButtons();
    void syncFocusedRow();
    void colourCategoryButtons();
    void colourPatternButtons();
    void colourRecentButton();
    void layOutCategoryButtons();
    void layOutPatternButtons();
    void scrollCategoriesToSelection();
    void scrollPatternsToFocus();
    void clickCategory (int index);
    void showRecent();
    void searchChanged();
    void choose (int libraryIndex);
    void showUserPatternMenu (int libraryIndex);
    juce::String searchText() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSelectOverlay)
};
