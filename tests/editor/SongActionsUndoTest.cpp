// Section and chain actions as edits of the project: each one lights Write and Revert and Revert
// takes the song back; the ones that record a step are undone by one Ctrl+Z and redone by one
// Ctrl+Shift+Z. The pattern browser the strip and the row open puts its choice where they asked.

#include "tests/editor/SongActionsWindow.h"

#include "views/PatternHelpers.h"
#include "views/RepeatCountButton.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

const auto one = patternWith ("One", { { 0, "x..............." } });
const auto two = patternWith ("Two", { { 0, "..x............." } });
const auto three = patternWith ("Three", { { 0, "....x..........." } });

class SongActionsUndoTest : public DravoTest::SongActionsWindow
{
protected:
    void loadThreeSections()
    {
        loadSong ({ sectionWith ("Verse", { one, two }), sectionWith ("Chorus", { three }), sectionWith ("Outro", { one }) });
    }

    bool ctrlShiftKey (juce::juce_wchar character)
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
        const bool taken = editor->getPeer()->handleKeyPress (juce::KeyPress ((int) character, mods, 0));
        DravoTest::handlePostedMessages();
        return taken;
    }

    juce::String factoryPatternName() { return juce::String (model().patternLibrary.front().name); }

    struct Action
    {
        const char* name;
        std::function<void()> act;
        bool recordsAnUndoStep;
        const char* change = ""; // as the undo and redo statuses name it
    };

    std::vector<Action> actions()
    {
        return {
            { "a repeat count from the tab's menu", [this] { chooseInMenu (stripMenus, tabPoint (1), repeatCountText (3)); }, true,
              "Repeat count change" },
            { "a deleted section",
              [this] {
                  chooseInMenu (stripMenus, tabPoint (1), "Delete Section");
                  clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton));
              },
              true, "Section deletion" },
            { "an entry dropped on another tab", [this] { dragSlotTo (1, tabPoint (2)); }, true, "Chain change" },
            { "an entry dropped on the add area", [this] { dragSlotTo (0, addAreaPoint()); }, true, "New section" },
            { "a repeat count on an entry that is not selected",
              [this] {
                  auto& button = *row().repeatButtons[1];
                  button.menuPresenter = rowMenus.presenter();
                  clickAt (inWindow (button));
                  ASSERT_FALSE (rowMenus.shown.empty());
                  rowMenus.choose (3);
              },
              true, "Repeat count change" },
            { "an entry deleted in the row", [this] { chooseInMenu (rowMenus, slotPoint (0), "Delete"); }, true, "Chain change" },
            { "an entry copied in the row", [this] { chooseInMenu (rowMenus, slotPoint (1), "Copy"); }, true, "Chain change" },
            { "entries reordered in the row", [this] { dragSlotTo (0, slotPoint (1) + juce::Point<float> (40.0f, 0.0f)); }, true,
              "Chain change" },
            { "a section added with its pattern",
              [this] {
                  clickAt (addAreaPoint());
                  ASSERT_TRUE (browser().isVisible());
                  EXPECT_EQ (browser().title, "Choose One Pattern");
                  chooseInBrowser (factoryPatternName());
              },
              true, "New section" },
            { "a section moved", [this] { moveTab (0, 3); }, true, "Section move" },
            { "a duplicated section", [this] { chooseInMenu (stripMenus, tabPoint (1), "Duplicate"); }, true, "New section" },
            { "a renamed section", [this] { renameTab (0, "Intro"); }, true, "Section rename" },
        };
    }

    void renameTab (int tab, const juce::String& name)
    {
        chooseInMenu (stripMenus, tabPoint (tab), "Rename");
        auto& dialog = child<ChainNameOverlay> ("dravo-chain-name");
        dialog.nameField.setText (name);
        clickAt (inWindow (dialog.submitButton));
    }

    // Drags a tab past the middle of the tab at a position (the strip's end for the section count).
    void moveTab (int tab, int position) { dragTab (tab, (float) position * 128.0f + 20.0f); }
};
} // namespace

//==================================================================================================
TEST_F (SongActionsUndoTest, EachActionIsAnEditThatRevertTakesBack)
{
    for (const auto& action : actions())
    {
        SCOPED_TRACE (action.name);
        loadThreeSections();
        openWindow();
        const auto before = songOutline();
        ASSERT_FALSE (writeButton().isEnabled());

        action.act();

        EXPECT_NE (songOutline(), before) << "the song changed";
        EXPECT_TRUE (projectEdited());
        EXPECT_TRUE (writeButton().isEnabled());
        EXPECT_TRUE (revertButton().isEnabled());

        clickAt (inWindow (revertButton()));
        EXPECT_EQ (songOutline(), before);
        EXPECT_FALSE (projectEdited());
        EXPECT_FALSE (writeButton().isEnabled());
        EXPECT_EQ (strip().getNumSections(), (int) before.size()) << "the strip shows the song again";
        closeWindow();
        stripMenus.shown.clear();
        rowMenus.shown.clear();
    }
}

// One Ctrl+Z takes back one action that records a step, however much of the song it changed, and
// Ctrl+Shift+Z brings it back; what plays follows, and the status line names the change.
TEST_F (SongActionsUndoTest, OneCtrlZUndoesOneAction)
{
    for (const auto& action : actions())
    {
        if (! action.recordsAnUndoStep)
            continue;
        SCOPED_TRACE (action.name);
        loadThreeSections();
        openWindow();
        const auto before = songOutline();

        action.act();
        const auto after = songOutline();
        ASSERT_NE (after, before);

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songOutline(), before);
        EXPECT_EQ (editor->getStatusText(), "Status: " + juce::String (action.change) + " undone") << "it says what was taken back";
        EXPECT_EQ (strip().getNumSections(), (int) before.size());
        EXPECT_EQ (row().getNumEntries(), (int) model().getActiveSectionPatterns().patterns.size());
        EXPECT_FALSE (projectEdited()) << "back at the baseline the project is clean";

        EXPECT_TRUE (ctrlShiftKey ('z'));
        EXPECT_EQ (songOutline(), after);
        EXPECT_EQ (editor->getStatusText(), "Status: " + juce::String (action.change) + " redone");
        closeWindow();
        stripMenus.shown.clear();
        rowMenus.shown.clear();
    }
}

//==================================================================================================
// "Clear / Choose One Pattern" opens the browser for that section; the choice becomes its whole
// chain and the edited section. A click on the selected entry opens "Select Pattern" for it.
TEST_F (SongActionsUndoTest, TheBrowserFromTheStripAndTheRowPutsTheChoiceWhereAsked)
{
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* title;
        std::vector<std::string> outlineAfter; // "*" for the chosen pattern's name
        int active, selected;
    };
    const Case cases[] = {
        { "clear the chorus",
          [this] { chooseInMenu (stripMenus, tabPoint (1), "Clear / Choose One Pattern"); },
          "Choose One Pattern",
          { "Verse: One Two x1", "Chorus: * x1", "Outro: One x1" },
          1,
          0 },
        { "clear the verse",
          [this] { chooseInMenu (stripMenus, tabPoint (0), "Clear / Choose One Pattern"); },
          "Choose One Pattern",
          { "Verse: * x1", "Chorus: Three x1", "Outro: One x1" },
          0,
          0 },
        { "the selected entry clicked again",
          [this] {
              clickAt (slotPoint (1));
              clickAt (slotPoint (1));
          },
          "Select Pattern",
          { "Verse: One * x1", "Chorus: Three x1", "Outro: One x1" },
          0,
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadThreeSections();
        openWindow();

        c.open();
        ASSERT_TRUE (browser().isVisible());
        EXPECT_EQ (browser().title, c.title);
        const auto chosen = factoryPatternName();
        chooseInBrowser (chosen);

        auto expected = c.outlineAfter;
        for (auto& line : expected)
            line = juce::String (line).replace ("*", chosen).toStdString();
        EXPECT_EQ (songOutline(), expected);
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        EXPECT_EQ (selectedSlot(), c.selected);
        EXPECT_EQ (model().getLivePattern().name, chosen.toStdString()) << "the grid shows the choice";
        closeWindow();
        stripMenus.shown.clear();
    }
}

//==================================================================================================
// After an earlier step, one Ctrl+Z takes back exactly the action and no more, Ctrl+Shift+Z
// brings it back, and a second Ctrl+Z reaches the earlier step: no action loses the history.
TEST_F (SongActionsUndoTest, EachActionIsOneStepAfterAnEarlierOne)
{
    for (const auto& action : actions())
    {
        SCOPED_TRACE (action.name);
        loadThreeSections();
        openWindow();
        const auto before = songOutline();
        chooseInMenu (stripMenus, tabPoint (2), repeatCountText (2)); // the earlier step: the Outro twice
        const auto earlier = songOutline();
        ASSERT_NE (earlier, before);

        action.act();
        const auto after = songOutline();
        ASSERT_NE (after, earlier);

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songOutline(), earlier) << "one Ctrl+Z takes back the action alone";
        EXPECT_EQ (strip().getNumSections(), (int) earlier.size());
        EXPECT_TRUE (projectEdited()) << "the earlier step is still unwritten";

        EXPECT_TRUE (ctrlShiftKey ('z'));
        EXPECT_EQ (songOutline(), after);

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songOutline(), before) << "the earlier step is still in the history";
        EXPECT_FALSE (projectEdited());
        closeWindow();
        stripMenus.shown.clear();
        rowMenus.shown.clear();
    }
}

// A section added with its pattern, then renamed, moved or duplicated: one Ctrl+Z takes back only
// the second action, so the added section and its pattern stay.
TEST_F (SongActionsUndoTest, AnActionOnAnAddedSectionUndoesWithoutTheAddition)
{
    const struct
    {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        { "renamed", [this] { renameTab (3, "Bridge"); } },
        { "moved to the front", [this] { moveTab (3, 0); } },
        { "duplicated", [this] { chooseInMenu (stripMenus, tabPoint (3), "Duplicate"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadThreeSections();
        openWindow();
        const auto before = songOutline();
        clickAt (addAreaPoint());
        ASSERT_TRUE (browser().isVisible());
        chooseInBrowser (factoryPatternName());
        const auto added = songOutline();
        ASSERT_EQ (added.size(), before.size() + 1);

        c.act();
        const auto after = songOutline();
        ASSERT_NE (after, added);

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songOutline(), added) << "the added section and its pattern stay";
        EXPECT_TRUE (ctrlShiftKey ('z'));
        EXPECT_EQ (songOutline(), after);
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songOutline(), before);
        closeWindow();
        stripMenus.shown.clear();
        rowMenus.shown.clear();
    }
}
