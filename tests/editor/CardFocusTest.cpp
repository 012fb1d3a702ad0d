// The cards of the whole window as a user meets them: whatever click opens a card, the keys typed
// next reach it (a search filters, a name is typed) and Escape closes it, also after the window is
// resized. Clicks and keys go through the window's peer.

#include "kit_editor/DeviceProfileOverlay.h"
#include "tests/editor/SongActionsWindow.h"
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"
#include "views/ProjectLibraryOverlay.h"
#include "views/SongJsonOverlay.h"

#include <set>

namespace
{
class CardFocusTest : public DravoTest::SongActionsWindow
{
protected:
    void SetUp() override { DravoTest::parkPointer(); }

    // Two sections of one pattern each, the first one's in the grid.
    void openVerseAndChorus()
    {
        std::vector<SongMode::Section> song;
        for (const auto* name : { "Verse", "Chorus" })
            song.push_back (DravoTest::sectionWith (name, { DravoTest::patternWith (name, { { 0, "x...x...x...x..." } }) }));
        loadSong (song);
        openWindow();
    }

    // Typed as the display delivers a user's keys: to the component with the focus.
    void type (const juce::String& text)
    {
        for (const auto character : text)
            key (juce::KeyPress ((int) character, {}, character));
    }
    void escape() { key (juce::KeyPress (juce::KeyPress::escapeKey)); }

    std::set<juce::String> browserNames()
    {
        std::set<juce::String> names;
        for (const auto* entry : browser().visibleEntries)
            names.insert (entry->name);
        return names;
    }

    juce::Point<float> rowAddSlotPoint()
    {
        return inWindow (row(),
                         juce::Rectangle<int> (SongRowComponent::slotPitch * row().getNumEntries(), 0, SongRowComponent::addSlotWidth,
                                               SongRowComponent::rowHeight));
    }

    DeviceProfileOverlay& kits() { return child<DeviceProfileOverlay> ("dravo-kit-editor"); }

    void openKits()
    {
        clickAt (inWindow (child<juce::TextButton> ("deviceProfileButton")));
        ASSERT_TRUE (kits().isVisible());
    }

    std::set<juce::String> listedKits()
    {
        std::set<juce::String> ids;
        for (const auto& entry : kits().browser.kitButtons)
            ids.insert (entry->kitId);
        return ids;
    }

    void resizeTo (double scale)
    {
        editor->setSize (juce::roundToInt (canvasWidth * scale), juce::roundToInt (canvasHeight * scale));
        handlePostedMessages();
    }

    static void handlePostedMessages() { DravoTest::handlePostedMessages (2); }
};
} // namespace

//==================================================================================================
// A "+" opens the pattern browser on the press; the window's own focus handling runs after that
// press and must leave the keys with the browser's search box.
TEST_F (CardFocusTest, APatternBrowserOpenedByAClickTakesTheTypedSearchAndEscape)
{
    struct Case
    {
        const char* name;
        std::function<juce::Point<float>()> where;
    };
    const Case cases[] = {
        { "the section strip's +", [this] { return addAreaPoint(); } },
        { "the song row's +", [this] { return rowAddSlotPoint(); } },
        { "the selected entry clicked again", [this] { return slotPoint (0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openVerseAndChorus();

        clickAt (c.where());
        ASSERT_TRUE (browser().isVisible());
        EXPECT_TRUE (browser().searchBox.hasKeyboardFocus (false));

        type ("amen");
        EXPECT_EQ (browser().searchBox.getText(), "amen");
        EXPECT_EQ (browserNames(), (std::set<juce::String> { "Amen Break", "Chopped Amen", "Jungle Amen Chop" }));

        // A resized window keeps the typing where it was.
        resizeTo (1.5);
        type (" break");
        EXPECT_EQ (browser().searchBox.getText(), "amen break");
        EXPECT_EQ (browserNames(), (std::set<juce::String> { "Amen Break" }));

        escape();
        EXPECT_FALSE (browser().isVisible()) << "Escape closes the browser";
        closeWindow();
    }
}

// Return in the search box chooses the one entry the typed search leaves, for the section "+" made.
TEST_F (CardFocusTest, ReturnAfterATypedSearchChoosesThePatternForTheNewSection)
{
    openVerseAndChorus();
    clickAt (addAreaPoint());
    type ("amen break");
    key (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (sectionNames(), (std::vector<juce::String> { "Verse", "Chorus", "Section 3" }));
    EXPECT_EQ (chainNames (2), (std::vector<std::string> { "Amen Break" }));
    EXPECT_EQ (model().getActiveSectionIndex(), 2);
}

// Every card a click opens holds the keyboard focus, so that Escape reaches it; a click inside an
// open card leaves the focus in that card.
TEST_F (CardFocusTest, EveryCardOpenedFromAClickHoldsTheFocusAndEscapeClosesIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* card;
        std::function<juce::Component*()> field; // the part of the card that takes the keys, or none
    };
    const Case cases[] = {
        { "the project library", [this] { clickAt (inWindow (child<juce::Button> ("projects-button"))); }, "dravo-project-library",
          [this] { return &child<ProjectLibraryOverlay> ("dravo-project-library").nameField; } },
        { "the JSON panel", [this] { clickAt (inWindow (child<juce::Button> ("json-button"))); }, "dravo-json-import",
          [this] { return &child<SongJsonOverlay> ("dravo-json-import").jsonEditor; } },
        { "the help card", [this] { clickAt (inWindow (child<juce::Button> ("help-button"))); }, "dravo-help", [] { return nullptr; } },
        { "the name card of a tab's Rename", [this] { chooseInMenu (stripMenus, tabPoint (1), "Rename"); }, "dravo-chain-name",
          [this] { return &child<ChainNameOverlay> ("dravo-chain-name").nameField; } },
        { "the question of a tab's Delete Section", [this] { chooseInMenu (stripMenus, tabPoint (1), "Delete Section"); },
          "dravo-confirmation", [] { return nullptr; } },
        { "a click on a category inside the open browser",
          [this] {
              clickAt (addAreaPoint());
              clickAt (inWindow (*browser().categoryButtons.at (2)));
          },
          "dravo-pattern-browser", [] { return nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openVerseAndChorus();

        c.open();
        auto& card = child<juce::Component> (c.card);
        ASSERT_TRUE (card.isVisible());
        EXPECT_TRUE (card.hasKeyboardFocus (true)) << "the card holds the focus";
        if (auto* field = c.field())
            EXPECT_TRUE (field->hasKeyboardFocus (false)) << "its field takes the typing";

        escape();
        EXPECT_FALSE (card.isVisible()) << "Escape closes the card";
        closeWindow();
    }
}

// While a card is open the window's shortcuts leave the song behind it alone: Ctrl+Z, Ctrl+Shift+Z
// and Delete change nothing there, the card stays open on what it was opened for, and once it is
// closed Ctrl+Z takes back the edit made before it.
TEST_F (CardFocusTest, NoCardLetsTheWindowsShortcutsChangeTheSongBehindIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* card;
    };
    const Case cases[] = {
        { "the pattern browser of an entry's Delete All", [this] { chooseInMenu (rowMenus, slotPoint (0), "Delete All"); },
          "dravo-pattern-browser" },
        { "the question of a tab's Delete Section", [this] { chooseInMenu (stripMenus, tabPoint (1), "Delete Section"); },
          "dravo-confirmation" },
        { "the name card of a tab's Rename", [this] { chooseInMenu (stripMenus, tabPoint (1), "Rename"); }, "dravo-chain-name" },
        { "the name card of an entry's Save Pattern", [this] { chooseInMenu (rowMenus, slotPoint (0), "Save Pattern"); },
          "dravo-chain-name" },
        { "the project library", [this] { clickAt (inWindow (child<juce::Button> ("projects-button"))); }, "dravo-project-library" },
        { "the JSON panel", [this] { clickAt (inWindow (child<juce::Button> ("json-button"))); }, "dravo-json-import" },
        { "the help card", [this] { clickAt (inWindow (child<juce::Button> ("help-button"))); }, "dravo-help" },
        { "MIDI Kits", [this] { openKits(); }, "dravo-kit-editor" },
    };

    using MK = juce::ModifierKeys;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openVerseAndChorus();
        const auto stepsBefore = model().getLivePattern().instruments;
        clickAt (gridCell (2, 3));
        const auto outline = songOutline();
        const auto steps = model().getLivePattern().instruments;
        const int active = model().getActiveSectionIndex();
        ASSERT_NE (steps, stepsBefore);

        c.open();
        auto& card = child<juce::Component> (c.card);
        ASSERT_TRUE (card.isVisible());

        for (const auto& keyPress :
             { juce::KeyPress ('z', MK::ctrlModifier, 0), juce::KeyPress ('z', MK (MK::ctrlModifier | MK::shiftModifier), 0),
               juce::KeyPress (juce::KeyPress::deleteKey) })
        {
            SCOPED_TRACE (keyPress.getTextDescription());
            key (keyPress);
            EXPECT_EQ (songOutline(), outline);
            EXPECT_EQ (model().getLivePattern().instruments, steps);
            EXPECT_EQ (model().getActiveSectionIndex(), active);
            EXPECT_TRUE (card.isVisible());
        }

        card.setVisible (false);
        editor->grabKeyboardFocus();
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (model().getLivePattern().instruments, stepsBefore) << "the edit before the card is still one undo away";
        closeWindow();
    }
}

// "MIDI Kits" opens with its search box taking the typing, also after the window is resized.
TEST_F (CardFocusTest, MidiKitsTakesTheTypedSearch)
{
    openVerseAndChorus();
    openKits();
    EXPECT_TRUE (kits().browser.searchBox.hasKeyboardFocus (false));

    type ("uvi");
    EXPECT_EQ (kits().browser.searchBox.getText(), "uvi");
    EXPECT_EQ (listedKits(), (std::set<juce::String> { "uvi_beatbox", "uvi_falcon_drums" }));

    resizeTo (2.0);
    type (" drums");
    EXPECT_EQ (listedKits(), (std::set<juce::String> { "uvi_falcon_drums" }));
}

// "+ New kit" puts the focus in the kit's name with "New kit" selected: typing replaces it.
TEST_F (CardFocusTest, TypingAfterNewKitNamesTheKit)
{
    openVerseAndChorus();
    openKits();

    clickAt (inWindow (kits().newKitButton));
    ASSERT_FALSE (kits().isLibraryPage());
    EXPECT_TRUE (kits().kitNameEditor.hasKeyboardFocus (false));

    type ("Studio");
    EXPECT_EQ (kits().kitNameEditor.getText(), "Studio");
}
