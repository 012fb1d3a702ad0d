// The cards of the whole window as a user meets them: whatever click opens a card, the keys typed
// next reach it (a search filters, a name is typed) and Escape closes it, also after the window is
// resized. Clicks and keys go through the window's peer.

#include "kit/platform/DesktopOpener.h"
#include "kit_editor/DeviceProfileOverlay.h"
#include "tests/editor/SongActionsWindow.h"
#include "tests/views/PatternLibraryHome.h"
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"
#include "views/ProjectLibraryOverlay.h"
#include "views/SongJsonOverlay.h"

#include <algorithm>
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

    static constexpr int deleteUserPatternItem = 2; // the browser's user-pattern menu

    int userPatternIndex (const juce::String& name)
    {
        for (int i = 0; i < (int) model().patternLibrary.size(); ++i)
            if (model().isUserPattern (i) && juce::String (model().patternLibrary[(size_t) i].name) == name)
                return i;
        ADD_FAILURE() << "no user pattern " << name;
        return -1;
    }

    // What the window shows behind its cards: the playback mode in the song and on the header's
    // toggle, the active section and chain entry, the mutes and export toggles, and the menus
    // and windows open on the display.
    std::vector<juce::String> behindTheCards()
    {
        const auto song = model().getSectionedProject();
        std::vector<juce::String> state {
            "mode " + juce::String (song.sectionPlaybackMode),
            "auto-advance " + juce::String ((int) child<juce::Button> ("auto-advance").getToggleState()),
            "active " + juce::String (model().getActiveSectionIndex()),
            "slot " + juce::String (selectedSlot()),
            "voice exports " + juce::String ((int) child<juce::Component> ("row-export-0").isVisible()),
            "strip menus " + juce::String ((int) stripMenus.shown.size()),
            "row menus " + juce::String ((int) rowMenus.shown.size()),
            "windows " + juce::String (juce::Desktop::getInstance().getNumComponents()),
        };
        for (int row = 0; row < 6; ++row)
            state.push_back ("mute " + juce::String (row) + " "
                             + juce::String ((int) child<juce::Button> ("mute-" + juce::String (row)).getToggleState()));
        return state;
    }

    std::vector<juce::String> visibleCards()
    {
        std::vector<juce::String> shown;
        for (const auto* id : { "dravo-project-library", "dravo-json-import", "dravo-help", "dravo-support", "dravo-pattern-browser",
                                "dravo-chain-name", "dravo-confirmation", "dravo-kit-editor", "dravo-unsaved-project", "dravo-welcome" })
            if (auto* card = DravoTest::findById (*editor, id); card != nullptr && card->isVisible())
                shown.push_back (id);
        return shown;
    }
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
        {
            EXPECT_TRUE (field->hasKeyboardFocus (false)) << "its field takes the typing";
        }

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

// Tab and Shift+Tab walk the open card's own controls only, whatever the number of presses, and
// the Delete, Down, Return and Space that follow reach that card alone: the song, the header, the
// menus and the other cards behind it stay as they were (the card's own buttons may act, with the
// outcomes listed). Keys go through the window's peer, which moves the focus on an unused Tab as
// JUCE does.
TEST_F (CardFocusTest, TabAndShiftTabStayInsideTheOpenCardAndItsKeysReachNothingBehindIt)
{
    using Outline = std::vector<std::string>;
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* card;
        bool anySong; // the card's own buttons may change the song
        std::vector<Outline> otherSongs {}; // else the songs they may leave besides the one it opened on
        std::set<juce::String> otherCards {}; // cards that may show besides it (its base, its own answers)
    };
    const Case cases[] = {
        { "the question of a tab's Delete Section",
          [this] { chooseInMenu (stripMenus, tabPoint (1), "Delete Section"); },
          "dravo-confirmation",
          false,
          { { "Verse: Verse x1" } } },
        { "the name card of a tab's Rename", [this] { chooseInMenu (stripMenus, tabPoint (1), "Rename"); }, "dravo-chain-name", false },
        { "the name card of an entry's Save Pattern",
          [this] { chooseInMenu (rowMenus, slotPoint (0), "Save Pattern"); },
          "dravo-chain-name",
          false,
          {},
          { "dravo-confirmation" } },
        { "the project library", [this] { clickAt (inWindow (child<juce::Button> ("projects-button"))); }, "dravo-project-library", false },
        { "the JSON panel", [this] { clickAt (inWindow (child<juce::Button> ("json-button"))); }, "dravo-json-import", false },
        { "the Delete User Pattern question over the pattern browser",
          [this] {
              clickAt (addAreaPoint());
              ASSERT_TRUE (browser().isVisible());
              browser().handleUserPatternMenuResult (userPatternIndex ("Four Kicks"), deleteUserPatternItem);
              handlePostedMessages();
          },
          "dravo-confirmation",
          false,
          {},
          { "dravo-pattern-browser" } },
        { "the pattern browser of an entry's Delete All", [this] { chooseInMenu (rowMenus, slotPoint (0), "Delete All"); },
          "dravo-pattern-browser", true },
        { "the help card",
          [this] { clickAt (inWindow (child<juce::Button> ("help-button"))); },
          "dravo-help",
          false,
          {},
          { "dravo-support" } },
        { "MIDI Kits", [this] { openKits(); }, "dravo-kit-editor", false, {}, { "dravo-confirmation" } },
    };

    // Links and folders a card's button opens are recorded, not opened.
    juce::StringArray opened;
    const zavrok::platform::ScopedDesktopLauncher launcher ([&opened] (const juce::StringArray& arguments) {
        opened.addArray (arguments);
        return true;
    });

    const juce::KeyPress tab (juce::KeyPress::tabKey), shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    for (const auto& c : cases)
        for (const bool backwards : { false, true })
            for (const int presses : { 1, 2, 3, 4, 6, 9 })
            {
                SCOPED_TRACE (juce::String (c.name) + ", " + (backwards ? "Shift+Tab" : "Tab") + " x" + juce::String (presses));
                DravoTest::writeUserPatternsFile ("[" + DravoTest::userPattern ("Four Kicks", "User") + "]");
                model().reloadPatternLibrary();
                openVerseAndChorus();
                c.open();
                auto& card = child<juce::Component> (c.card);
                ASSERT_TRUE (card.isVisible());
                ASSERT_TRUE (DravoTest::pumpTimerRounds (33, 2)) << "the window's refresh followed the opening";
                const auto behind = behindTheCards();
                const auto steps = model().getLivePattern().instruments;
                auto songs = c.otherSongs;
                songs.push_back (songOutline());

                for (int press = 0; press < presses; ++press)
                {
                    key (backwards ? shiftTab : tab);
                    ASSERT_TRUE (card.isVisible());
                    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
                    ASSERT_TRUE (card.hasKeyboardFocus (true))
                        << "press " << press + 1 << " moved the focus to "
                        << (focused != nullptr ? focused->getComponentID() : juce::String ("nothing"));
                }

                for (const auto& keyPress :
                     { juce::KeyPress (juce::KeyPress::deleteKey), juce::KeyPress (juce::KeyPress::downKey),
                       juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ') })
                {
                    SCOPED_TRACE (keyPress.getTextDescription());
                    key (keyPress);
                    if (card.isVisible())
                    {
                        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
                        EXPECT_TRUE (card.hasKeyboardFocus (true))
                            << "the card still open keeps the keys, but "
                            << (focused != nullptr ? focused->getComponentID() + " " + focused->getName() : juce::String ("nothing"))
                            << " has them; the display gives the window the keys: " << (int) editor->getPeer()->isFocused();
                    }
                    EXPECT_EQ (behindTheCards(), behind);
                    if (! c.anySong)
                    {
                        EXPECT_NE (std::find (songs.begin(), songs.end(), songOutline()), songs.end())
                            << ::testing::PrintToString (songOutline());
                        EXPECT_EQ (model().getLivePattern().instruments, steps);
                    }
                    for (const auto& shown : visibleCards())
                        EXPECT_TRUE (shown == c.card || c.otherCards.count (shown) > 0) << shown << " opened behind the card";
                }
                closeWindow();
            }
}

// A card that closes gives the keys to the card still open under it, else to the window itself:
// never to the window's first button, where the next Return would open the project library.
TEST_F (CardFocusTest, AClosedCardLeavesTheKeysWithTheCardUnderItOrTheWindow)
{
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* card;
        std::function<juce::Component*()> keysAfter; // what holds the keys once it is closed
    };
    const Case cases[] = {
        { "the question of a tab's Delete Section", [this] { chooseInMenu (stripMenus, tabPoint (1), "Delete Section"); },
          "dravo-confirmation", [this] { return editor.get(); } },
        { "the name card of a tab's Rename", [this] { chooseInMenu (stripMenus, tabPoint (1), "Rename"); }, "dravo-chain-name",
          [this] { return editor.get(); } },
        { "the project library", [this] { clickAt (inWindow (child<juce::Button> ("projects-button"))); }, "dravo-project-library",
          [this] { return editor.get(); } },
        { "the Delete User Pattern question over the pattern browser",
          [this] {
              clickAt (addAreaPoint());
              ASSERT_TRUE (browser().isVisible());
              browser().handleUserPatternMenuResult (userPatternIndex ("Four Kicks"), deleteUserPatternItem);
              handlePostedMessages();
          },
          "dravo-confirmation", [this] { return &browser().searchBox; } },
    };

    for (const auto& c : cases)
        for (const bool tabbedFirst : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (tabbedFirst ? ", after a Tab" : ""));
            DravoTest::writeUserPatternsFile ("[" + DravoTest::userPattern ("Four Kicks", "User") + "]");
            model().reloadPatternLibrary();
            openVerseAndChorus();
            c.open();
            auto& card = child<juce::Component> (c.card);
            ASSERT_TRUE (card.isVisible());
            const auto cardsUnder = visibleCards().size() - 1;
            const auto outline = songOutline();
            if (tabbedFirst)
                key (juce::KeyPress (juce::KeyPress::tabKey));

            escape();
            ASSERT_FALSE (card.isVisible());
            auto* holder = c.keysAfter();
            const auto* focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_TRUE (holder->hasKeyboardFocus (false))
                << "the keys went to " << (focused != nullptr ? focused->getComponentID() : juce::String ("nothing"));

            if (holder == editor.get())
            {
                key (juce::KeyPress (juce::KeyPress::returnKey));
                EXPECT_EQ (visibleCards().size(), cardsUnder) << "Return opened no card";
                EXPECT_EQ (songOutline(), outline);
            }
            else
            {
                type ("amen");
                EXPECT_EQ (browser().searchBox.getText(), "amen") << "the search takes the typing";
            }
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
