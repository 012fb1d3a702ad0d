// The pattern browser on a canvas of the window's size, opened with lists built from a real model
// in a temporary home, driven by clicks and by keys delivered the way the window's peer delivers
// them (key listeners first, then the focused component and its parents): modes, search, focus
// moves, choices, the user-pattern menu, the layout and the colours of its pictures.
#include "views/PresetSelectOverlay.h"

#include "tests/views/OverlayTestHost.h"
#include "tests/views/PatternLibraryHome.h"

#include <gtest/gtest.h>

using DravoTest::userPattern;

namespace
{
// Gives the overlay the window's 960 by 518 size and records each report in calls. It also owns a
// model whose library has two user patterns after the factory ones.
struct BrowserHost : DravoTest::OverlayTestHost<PresetSelectOverlay>
{
    BrowserHost()
    {
        overlay.setBounds (0, 0, 960, 518);
        // The suffix records whether the overlay was still visible when it reported, so tests can
        // check that it hides first.
        overlay.onPatternChosen
            = [this] (int index) { calls.add ("chosen " + juce::String (index) + (overlay.isVisible() ? " while visible" : "")); };
        overlay.onRenameUserPattern = [this] (int index) { calls.add ("rename " + juce::String (index)); };
        overlay.onDeleteUserPattern = [this] (int index) { calls.add ("delete " + juce::String (index)); };
    }

    // Closes any popup menu still open, so none outlives the host.
    ~BrowserHost() override { juce::PopupMenu::dismissAllActiveMenus(); }

    // The lists are rebuilt from the model on every open. recent holds library indices, filtered
    // by collectRecentPatterns.
    void open (int currentIndex, std::deque<int> recent = {})
    {
        overlay.open (buildPresetCategories (*library.model), currentIndex, "Select Pattern",
                      collectRecentPatterns (*library.model, recent));
    }

    // A key as the window's peer hands it on.
    bool key (const juce::KeyPress& keyPress)
    {
        // The result tells whether the key listeners, the focused component or one of its parents
        // took the key.
        const bool taken = getPeer()->handleKeyPress (keyPress);
        // Runs the messages posted while the key was handled, so asynchronous updates land before
        // the test looks.
        DravoTest::handlePostedMessages();
        return taken;
    }

    juce::String selectedCategoryName() const
    {
        const auto c = overlay.selectedCategory;
        // Gives "none" when nothing is selected, as in recent mode, where selectedCategory is -1.
        return c >= 0 && c < (int) overlay.categories.size() ? overlay.categories[(size_t) c].name : juce::String ("none");
    }

    juce::String focusedName() const
    {
        const auto r = overlay.focusedRow;
        // Gives "none" when no row is focused, as after a search with no hit, where focusedRow is
        // -1.
        return r >= 0 && r < (int) overlay.visibleEntries.size() ? overlay.visibleEntries[(size_t) r]->name : juce::String ("none");
    }

    juce::StringArray buttonTexts() const
    {
        juce::StringArray texts;
        for (const auto& button : overlay.patternButtons)
            texts.add (button->getButtonText());
        return texts;
    }

    // The category's button, scrolled into view as the user would scroll the list to reach it.
    juce::TextButton& categoryButton (const juce::String& name)
    {
        for (size_t c = 0; c < overlay.categories.size(); ++c)
            if (overlay.categories[c].name == name)
            {
                auto& button = *overlay.categoryButtons[c];
                auto& list = overlay.categoriesViewport;
                // Scrolls only when the button is not fully in view, and then puts its top at the
                // top of the view.
                if (! list.getViewArea().contains (button.getBounds()))
                    list.setViewPosition (0, button.getY());
                return button;
            }
        ADD_FAILURE() << "no category " << name;
        // A reference must still be returned after the failure is recorded; the first button lets
        // the caller go on.
        return *overlay.categoryButtons.front();
    }

    // The pattern button of the first visible entry with that name.
    PresetSelectOverlay::PatternButton& patternButton (const juce::String& name)
    {
        for (size_t r = 0; r < overlay.visibleEntries.size(); ++r)
            if (overlay.visibleEntries[r]->name == name)
                return *overlay.patternButtons[r];
        ADD_FAILURE() << "no visible pattern " << name;
        return *overlay.patternButtons.front();
    }

    // A right click; true when it left a menu open, which is then closed. Asked before the message
    // loop runs again: an open menu watches the real pointer, which no test moves.
    bool rightClickShowsMenu (juce::Component& child)
    {
        // The child's centre is converted into host coordinates, because the click is delivered to
        // the host.
        DravoTest::click (*this, getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat(),
                          juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        // The return value tells whether any menu was open, and that is the result.
        const bool menu = juce::PopupMenu::dismissAllActiveMenus();
        DravoTest::handlePostedMessages();
        return menu;
    }

    int userIndex() const { return DravoTest::ModelInHome::factoryCount(); }

    // "Late Night" is listed under House and User, "Kick Study" under User alone.
    DravoTest::ModelInHome library { "[" + userPattern ("Late Night", "House") + "," + userPattern ("Kick Study", "User") + "]" };
    juce::StringArray calls;
};

const juce::KeyPress down { juce::KeyPress::downKey };
const juce::KeyPress up { juce::KeyPress::upKey };

} // namespace

TEST (PresetSelectOverlay, StartsHiddenAndOpensOnTheCurrentPatternsCategoryWithTheSearchBoxFocused)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.title, "Select Pattern");

    struct Case
    {
        const char* what;
        int current;
        const char* category;
        const char* focused;
    };
    const Case cases[] = {
        { "the Init entry", -2, "Basic Patterns", "Init / Empty" },
        { "an index no category holds", 100000, "Ambient and Cinematic", nullptr },
        { "none", -1, "Ambient and Cinematic", nullptr },
        { "a user pattern of House: its first category", 0, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Hidden first, so each case opens from the closed state.
        overlay.setVisible (false);
        host.open (c.current);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_TRUE (overlay.searchBox.hasKeyboardFocus (false));
        EXPECT_FALSE (overlay.showingRecent);
        // The category is checked only where the case names one.
        if (c.category != nullptr)
        {
            EXPECT_EQ (host.selectedCategoryName(), c.category);
        }
        if (c.focused != nullptr)
        {
            EXPECT_EQ (host.focusedName(), c.focused);
        }
        else if (c.current < 0 || c.current >= 100000)
        {
            EXPECT_EQ (overlay.focusedRow, 0) << "the first entry";
        }
    }

    // Library index 0 is listed first under its own category or a tag; that category is chosen.
    host.open (0);
    // Opening on index 0 selects the category where that index first appears, and that category
    // also counts as current.
    EXPECT_EQ (overlay.currentCategory, overlay.selectedCategory);
    EXPECT_EQ (overlay.visibleEntries[(size_t) overlay.focusedRow]->libraryIndex, 0);
    EXPECT_EQ (overlay.categoryButtons.size(), overlay.categories.size());
    // open passed no recent list, so the button is disabled.
    EXPECT_TRUE (overlay.recentButton.isEnabled() == false) << "no recent patterns";
}

TEST (PresetSelectOverlay, LaysItsPartsOutAtTheWindowsSize)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    host.open (-2);
    // Close and the patterns viewport share a right edge at 895. The search box ends at 819, 12
    // pixels left of Close; Recent ends at 451, 8 pixels left of the search box.
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (831, 56, 64, 23));
    EXPECT_EQ (overlay.searchBox.getBounds(), juce::Rectangle<int> (459, 54, 360, 27));
    EXPECT_EQ (overlay.recentButton.getBounds(), juce::Rectangle<int> (369, 56, 82, 23));
    // Both viewports span y 135 to 462. Categories run from x 65 to 305, and patterns start 18
    // pixels later at 323.
    EXPECT_EQ (overlay.categoriesViewport.getBounds(), juce::Rectangle<int> (65, 135, 240, 327));
    EXPECT_EQ (overlay.patternsViewport.getBounds(), juce::Rectangle<int> (323, 135, 572, 327));
    EXPECT_EQ (overlay.emptyLabel.getBounds(), overlay.patternsViewport.getBounds());

    // Category rows are 28 high at a pitch of 34, so button index 2 starts at 2 × 34 = 68.
    EXPECT_EQ (overlay.categoryButtons[2]->getBounds(), juce::Rectangle<int> (0, 68, 222, 28));
    // The content is 34 per category, but never shorter than the 327-high viewport.
    EXPECT_EQ (overlay.categoriesContent.getHeight(), juce::jmax (327, 34 * (int) overlay.categoryButtons.size()));
    ASSERT_EQ (overlay.patternButtons.size(), 5u);
    // Two columns of 273 with an 8-pixel gap make 273 + 8 + 273 = 554, the content width. Entry 4
    // opens the third row at y 68.
    EXPECT_EQ (overlay.patternButtons[0]->getBounds(), juce::Rectangle<int> (0, 0, 273, 28));
    EXPECT_EQ (overlay.patternButtons[1]->getBounds(), juce::Rectangle<int> (281, 0, 273, 28));
    EXPECT_EQ (overlay.patternButtons[4]->getBounds(), juce::Rectangle<int> (0, 68, 273, 28));
    // Five entries take three rows, far less than 327, so the content keeps the viewport's height.
    EXPECT_EQ (overlay.patternsContent.getBounds(), juce::Rectangle<int> (0, 0, 554, 327));
    EXPECT_FALSE (overlay.emptyLabel.isVisible());

    // A small canvas shrinks everything without negative sizes.
    for (const auto size : { juce::Point<int> (200, 150), juce::Point<int> (60, 40), juce::Point<int> (0, 0) })
    {
        overlay.setSize (size.x, size.y);
        for (auto* child : overlay.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // Each size must paint. The capture area is held at least 1 by 1, so it is never empty,
        // even at 0 by 0.
        overlay.createComponentSnapshot (overlay.getLocalBounds().withSize (juce::jmax (1, size.x), juce::jmax (1, size.y)));
    }
}

TEST (PresetSelectOverlay, ClickingAPatternHidesTheOverlayThenReportsItsIndex)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    host.open (-2);
    host.clickOn (host.patternButton ("Init / Empty"));
    // There is no " while visible" suffix, so the overlay hid before it reported.
    EXPECT_EQ (host.calls, juce::StringArray ("chosen -2"));
    EXPECT_FALSE (overlay.isVisible());

    host.open (-2);
    host.clickOn (host.categoryButton ("House"));
    EXPECT_EQ (host.selectedCategoryName(), "House");
    EXPECT_TRUE (overlay.searchBox.hasKeyboardFocus (false)) << "keys stay with the search box";
    const auto* second = overlay.visibleEntries[1];
    const int index = second->libraryIndex;
    host.clickOn (*overlay.patternButtons[1]);
    EXPECT_EQ (host.calls[1], "chosen " + juce::String (index));
    // The clicked entry becomes the focused one.
    EXPECT_EQ (overlay.focusedIndex, index);

    // The window may reopen the browser from inside the report, which replaces every button.
    overlay.onPatternChosen = [&] (int chosen) {
        host.calls.add ("reopened after " + juce::String (chosen));
        host.open (chosen);
    };
    host.open (-2);
    host.clickOn (host.patternButton ("Init / Empty"));
    EXPECT_EQ (host.calls[2], "reopened after -2");
    EXPECT_TRUE (overlay.isVisible());
}

TEST (PresetSelectOverlay, KeysMoveTheFocusInReadingOrderAndReturnChoosesIt)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    host.open (-2);
    ASSERT_EQ (overlay.visibleEntries.size(), 5u);

    // Each run reopens on the Init entry, so it starts at row 0.
    const auto rowAfter = [&] (std::vector<juce::KeyPress> keys) {
        host.open (-2);
        for (const auto& k : keys)
            EXPECT_TRUE (host.key (k));
        return overlay.focusedRow;
    };
    struct Case
    {
        const char* what;
        std::vector<juce::KeyPress> keys;
        int row;
    };
    // Five entries in a two-column grid: down moves one entry, not one grid row, and both ends
    // clamp.
    const Case cases[] = {
        { "down by one entry, not by grid line", { down }, 1 },
        { "down twice", { down, down }, 2 },
        { "up on the first stays", { up }, 0 },
        { "down past the last stays on the last", { down, down, down, down, down, down, down }, 4 },
        { "down then up", { down, down, up }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (rowAfter (c.keys), c.row);
        EXPECT_EQ (overlay.focusedIndex, overlay.visibleEntries[(size_t) c.row]->libraryIndex);
    }

    // With no focused entry either key focuses the first.
    for (const auto& k : { up, down })
    {
        host.open (-2);
        // Forces the state with no focused row.
        overlay.focusedRow = -1;
        EXPECT_TRUE (host.key (k));
        EXPECT_EQ (overlay.focusedRow, 0);
    }

    // Return in the search box chooses the focused entry.
    host.open (-2);
    host.key (down);
    const int expected = overlay.visibleEntries[1]->libraryIndex;
    host.key (DravoTest::returnKey);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (host.calls, juce::StringArray ("chosen " + juce::String (expected)));

    // The same keys on the overlay itself, with the focus off the search box.
    host.open (-2);
    // With the focus on the overlay itself, the keys reach it instead of the search box.
    overlay.grabKeyboardFocus();
    EXPECT_TRUE (host.key (down));
    EXPECT_EQ (overlay.focusedRow, 1);
    EXPECT_TRUE (host.key (DravoTest::returnKey));
    // This is the same entry as the first Return: the reopen on -2 focused row 0 again, and down
    // moved to row 1.
    EXPECT_EQ (host.calls[1], "chosen " + juce::String (expected));
}

TEST (PresetSelectOverlay, EscapeAndCloseHideWithoutAReportAndModifiedKeysAreNotTaken)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        { "Escape in the search box", [&] { host.key (DravoTest::escape); } },
        { "Escape on the overlay",
          [&] {
              overlay.grabKeyboardFocus();
              EXPECT_TRUE (host.key (DravoTest::escape));
          } },
        { "Close", [&] { host.clickOn (overlay.closeButton); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.open (-2);
        c.act();
        EXPECT_FALSE (overlay.isVisible());
        // Neither Escape nor Close reports a choice.
        EXPECT_TRUE (host.calls.isEmpty());
    }

    const juce::KeyPress modified[] = {
        juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0),
        juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0),
        juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0),
        juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0),
    };
    for (const auto& k : modified)
    {
        SCOPED_TRACE (k.getTextDescription());
        host.open (-2);
        overlay.grabKeyboardFocus();
        // Keys with a modifier are not taken, so they change nothing: the overlay stays open with
        // row 0 focused.
        EXPECT_FALSE (host.key (k));
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.focusedRow, 0);
    }
    EXPECT_TRUE (host.calls.isEmpty());
}

TEST (PresetSelectOverlay, SearchListsEveryMatchingEntryLabelledWithItsCategory)
{
    // Three categories: the word sits in a category's name, in entry names in any case, across the
    // space between category and name ("Kic" + "kStep" holds it only without the space), and one
    // entry is listed in two categories.
    const auto entry = [] (int index, const char* name, const char* category, bool user = false) {
        // Fields in order: library index, name, category label, user flag.
        return PresetBrowserEntry { index, name, category, user };
    };
    const std::vector<PresetCategory> categories = {
        { "Basic Patterns", { entry (-2, "Init / Empty", "Basic Patterns"), entry (0, "Four On The Floor", "Basic Patterns") } },
        { "Kick and Snare", { entry (1, "Backbeat", "Kick and Snare"), entry (2, "Double KICK", "Kick and Snare") } },
        { "Kic", { entry (3, "kStep", "Kic") } },
        { "User", { entry (4, "Kick Study", "User", true), entry (2, "Double KICK", "User") } },
    };
    BrowserHost host;
    auto& overlay = host.overlay;
    const auto open = [&] (int current) { overlay.open (categories, current, "Select Pattern", {}); };
    open (-2);
    // Blanks around the word are ignored, and matching ignores case.
    host.type ("  kick ");
    EXPECT_FALSE (overlay.showingRecent);
    EXPECT_EQ (host.selectedCategoryName(), "Basic Patterns") << "the category stays selected under the search";

    const juce::StringArray expected (
        { "Kick and Snare - Backbeat", "Kick and Snare - Double KICK", "User - Kick Study", "User - Double KICK" });
    EXPECT_EQ (host.buttonTexts(), expected);
    EXPECT_EQ (overlay.focusedRow, 0);

    // Reopening keeps the search and ignores the new current pattern for the category.
    open (3);
    EXPECT_EQ (host.buttonTexts(), expected);
    EXPECT_EQ (host.selectedCategoryName(), "Basic Patterns");

    // Clearing the text brings the selected category back, with names alone.
    overlay.searchBox.selectAll();
    // With the whole text selected, Backspace empties the box.
    host.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (host.buttonTexts(), juce::StringArray ({ "Init / Empty", "Four On The Floor" }));

    // No hit: the label shows and Return does nothing.
    host.type ("zzqx");
    EXPECT_TRUE (overlay.patternButtons.empty());
    EXPECT_TRUE (overlay.emptyLabel.isVisible());
    // With no entries, no row is focused, so Return and down have nothing to act on.
    EXPECT_EQ (overlay.focusedRow, -1);
    host.key (DravoTest::returnKey);
    host.key (down);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (host.calls.isEmpty());

    // Choosing a category clears the search.
    host.clickOn (host.categoryButton ("Kic"));
    EXPECT_EQ (overlay.searchBox.getText(), "");
    EXPECT_EQ (host.selectedCategoryName(), "Kic");
    EXPECT_EQ (host.buttonTexts(), juce::StringArray ("kStep"));
    EXPECT_FALSE (overlay.emptyLabel.isVisible());
}

TEST (PresetSelectOverlay, ArrowKeysKeepTheFocusedEntryInViewThroughALongList)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    host.open (-2);
    // A single "e" matches enough factory entries to overflow the view many times.
    host.type ("e");
    const int count = (int) overlay.visibleEntries.size();
    ASSERT_GE (count, 60) << "a list many times longer than the view";

    const auto focusedInView = [&] {
        const auto r = overlay.focusedRow;
        // An entry counts as in view only when its whole button lies inside the viewport's visible
        // area.
        return r >= 0 && r < count && overlay.patternsViewport.getViewArea().contains (overlay.patternButtons[(size_t) r]->getBounds());
    };
    ASSERT_LT (overlay.focusedRow, 10);
    for (int step = overlay.focusedRow + 1; step < count; ++step)
    {
        ASSERT_TRUE (host.key (down));
        ASSERT_EQ (overlay.focusedRow, step);
        ASSERT_TRUE (focusedInView()) << "down to entry " << step;
    }
    // Walks back up from the second-to-last row to row 0; the list must scroll back to the top.
    for (int step = count - 2; step >= 0; --step)
    {
        ASSERT_TRUE (host.key (up));
        ASSERT_TRUE (focusedInView()) << "up to entry " << step;
    }
    EXPECT_EQ (overlay.patternsViewport.getViewPositionY(), 0);
}

TEST (PresetSelectOverlay, TheRecentModeSurvivesAReopenWhileThereAreRecentEntries)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    const int user = host.userIndex();
    // 5, the first user pattern and 2 are all library positions, so the list holds three entries.
    host.open (-2, { 5, user, 2 });
    ASSERT_TRUE (overlay.recentButton.isEnabled());
    host.clickOn (overlay.recentButton);
    EXPECT_TRUE (overlay.showingRecent);
    EXPECT_EQ (overlay.selectedCategory, -1);
    ASSERT_EQ (overlay.visibleEntries.size(), 3u);
    // The user pattern is labelled with its section, House.
    EXPECT_EQ (host.buttonTexts()[1], "House - Late Night");
    EXPECT_EQ (overlay.focusedRow, 0);
    EXPECT_EQ (overlay.recentButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff343a50u);
    EXPECT_EQ (overlay.recentButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff4f7ffu);

    // Reopens with recent list 2, 5 and current pattern 2; recent mode is kept because the list is
    // not empty.
    host.open (2, { 2, 5 });
    EXPECT_TRUE (overlay.showingRecent);
    EXPECT_EQ (overlay.visibleEntries.size(), 2u);
    // Before the reopen, row 0 held index 5. The reopen keeps that focus over current pattern 2,
    // and index 5 now sits at row 1.
    EXPECT_EQ (overlay.focusedIndex, 5) << "the entry focused before keeps the focus over the current pattern";
    EXPECT_EQ (overlay.focusedRow, 1);

    // Typing leaves the recent mode.
    host.type ("late");
    EXPECT_FALSE (overlay.showingRecent);
    // Outside recent mode, Recent's text falls back from the active colour checked above.
    EXPECT_EQ (overlay.recentButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffa5adcbu);
    overlay.searchBox.clear();
    host.clickOn (overlay.recentButton);
    EXPECT_TRUE (overlay.showingRecent);

    // An empty recent list: the button is disabled and the current pattern's category returns.
    host.open (-2, {});
    // The mode ends with the list, and the current pattern's category, Basic Patterns for Init, is
    // selected.
    EXPECT_FALSE (overlay.showingRecent);
    EXPECT_FALSE (overlay.recentButton.isEnabled());
    EXPECT_EQ (host.selectedCategoryName(), "Basic Patterns");
    EXPECT_EQ (overlay.recentButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff24273au);
}

TEST (PresetSelectOverlay, RightClicksOpenTheUserPatternMenuOnlyOnUserPatterns)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    const int user = host.userIndex();
    host.open (-2);
    host.clickOn (host.categoryButton ("House"));
    const int focusedBefore = overlay.focusedRow;
    ASSERT_GE (overlay.visibleEntries.size(), 3u);

    // A factory pattern: no menu, no focus change, no choice.
    EXPECT_FALSE (host.rightClickShowsMenu (*overlay.patternButtons[2]));
    EXPECT_EQ (overlay.focusedRow, focusedBefore);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (host.calls.isEmpty());

    // The user pattern: it takes the focus and its menu opens; its release clicks nothing.
    auto& late = host.patternButton ("Late Night");
    EXPECT_TRUE (late.isUserPattern);
    EXPECT_TRUE ((bool) late.getProperties()["hasUserBadge"]);
    // The right click moves the focus to the user pattern before its menu opens. The menu is then
    // dismissed unanswered.
    EXPECT_TRUE (host.rightClickShowsMenu (late));
    EXPECT_EQ (overlay.focusedIndex, user);
    EXPECT_EQ (host.focusedName(), "Late Night");
    EXPECT_TRUE (host.calls.isEmpty()) << "a dismissed menu does nothing";

    juce::StringArray items;
    // The items are read from a freshly built menu, since the one shown was dismissed.
    const auto menu = overlay.buildUserPatternMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ (items, juce::StringArray ("1 Rename", "2 Delete"));

    struct Case
    {
        int result;
        const char* call;
    };
    // Results 1 and 2 report rename and delete; 0 (dismissed) and 3 (no such item) report nothing.
    const Case cases[] = { { 1, "rename" }, { 2, "delete" }, { 0, nullptr }, { 3, nullptr } };
    for (const auto& c : cases)
    {
        host.calls.clear();
        overlay.handleUserPatternMenuResult (user, c.result);
        EXPECT_EQ (host.calls,
                   c.call != nullptr ? juce::StringArray (juce::String (c.call) + " " + juce::String (user)) : juce::StringArray());
        EXPECT_TRUE (overlay.isVisible()) << "the browser stays open";
    }

    // After a delete the window reopens the browser; a category that is gone selects nothing.
    const auto before = overlay.selectedCategory;
    // No category "Zouk" exists, so the selection stays where it was.
    overlay.selectCategory ("Zouk");
    EXPECT_EQ (overlay.selectedCategory, before);
    overlay.selectCategory ("User");
    EXPECT_EQ (host.selectedCategoryName(), "User");
    // In a category view the buttons show names alone. Late Night's section is House, yet it is
    // listed under User too.
    EXPECT_EQ (host.buttonTexts(), juce::StringArray ("Late Night", "Kick Study"));
    overlay.selectCategory ("user");
    // "user" differs from "User" in case, so it matches nothing and the selection stays on User.
    EXPECT_EQ (host.selectedCategoryName(), "User") << "names match byte for byte";
}

TEST (PresetSelectOverlay, PicturesShowThePanelTheSelectionAndTheUserBadge)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    // Opens with the second user pattern, "Kick Study", as the current one.
    host.open (host.userIndex() + 1);
    host.clickOn (host.categoryButton ("User"));
    host.key (up);

    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto picture = DravoTest::pictureOf (host, scale);
        DravoTest::writePicture (picture, "pattern-browser-" + juce::String (juce::roundToInt (scale * 100)));
        // Coordinates are logical; colourAt maps them through the scale.
        const auto at = [&] (int x, int y) { return DravoTest::colourAt (picture, { x, y }, scale); };

        EXPECT_TRUE (DravoTest::coloursClose (at (20, 20), BrowserHost::over (0xd8070911))) << "the dimmed backdrop";
        EXPECT_TRUE (DravoTest::coloursClose (at (400, 470), juce::Colour (0xff11111b))) << "the panel";
        EXPECT_TRUE (DravoTest::coloursClose (at (300, 60), juce::Colour (0xff181926))) << "the header band";
        EXPECT_TRUE (DravoTest::coloursClose (at (40, 300), juce::Colour (0xff5b6078))) << "the outline";

        // Category buttons: "User" selected with its accent bar; the current pattern's category
        // is "User" too, so every other one is plain.
        const auto userTop = 135 + host.categoryButton ("User").getY() - overlay.categoriesViewport.getViewPositionY();
        // x 185 is the middle of the 240-wide viewport; y lies 22 pixels into the 28-high button.
        EXPECT_TRUE (DravoTest::coloursClose (at (65 + 120, userTop + 22), juce::Colour (0xff343a50))) << "selected category";
        if (scale >= 1.0f)
        {
            EXPECT_TRUE (DravoTest::coloursClose (at (67, userTop + 14), juce::Colour (0xff8bd5ca))) << "its accent bar";
        }

        // Patterns: "Late Night" is focused, "Kick Study" is the current pattern.
        EXPECT_TRUE (DravoTest::coloursClose (at (323 + 150, 135 + 14), juce::Colour (0xff343a50))) << "the focused entry";
        // The second column starts at 323 + 281 = 604.
        EXPECT_TRUE (DravoTest::coloursClose (at (323 + 281 + 150, 135 + 14), juce::Colour (0xff2b3042))) << "the current entry";
        // The second button ends at 604 + 273 = 877, and 877 - 40 + 4 = 841 lies inside the badge.
        // The badge's translucent fill sits over the current entry's face.
        EXPECT_TRUE (DravoTest::coloursClose (at (323 + 281 + 273 - 40 + 4, 135 + 14),
                                              juce::Colour (0xff2b3042).overlaidWith (juce::Colour (0x298aadf4))))
            << "the badge's fill";
    }
    EXPECT_EQ (overlay.focusedRow, 0);
    EXPECT_EQ (overlay.visibleEntries[1]->libraryIndex, overlay.currentIndex);
}

TEST (PresetSelectOverlay, ThePointerLightensAnEntryAndASearchLabelsEachWithItsCategory)
{
    BrowserHost host;
    auto& overlay = host.overlay;
    host.open (-2);
    // "basic" matches the category name Basic Patterns, so its entries are listed under the label
    // "Basic Patterns - ".
    host.type ("basic");
    ASSERT_GE (overlay.patternButtons.size(), 2u);
    EXPECT_EQ (host.buttonTexts()[0], "Basic Patterns - Init / Empty");

    auto& second = *overlay.patternButtons[1];
    // 20 pixels in from the second button's right edge, halfway down, in host coordinates.
    const auto inside = host.getLocalPoint (&second, juce::Point<int> (second.getWidth() - 20, second.getHeight() / 2));
    DravoTest::hover (host, inside.toFloat());
    const auto picture = DravoTest::pictureOf (host);
    DravoTest::writePicture (picture, "pattern-browser-search-100");

    // The plain face 0xff24273a, each channel moved 7.4 % towards white.
    EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, inside), juce::Colour (52, 55, 72))) << "under the pointer";
    // The same spot, 20 pixels from the right edge, on the third button, which the pointer is not
    // over.
    const auto third = overlay.patternButtons[2]->getBounds().getCentre().translated (overlay.patternButtons[2]->getWidth() / 2 - 20, 0);
    EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, host.getLocalPoint (&overlay.patternsContent, third)),
                                          juce::Colour (0xff24273a)))
        << "an entry away from the pointer";
    // The point (523, 149) falls in the first button, which keeps the focus at row 0 after the
    // search.
    EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, { 323 + 200, 135 + 14 }), juce::Colour (0xff343a50)))
        << "the focused first entry";
}
