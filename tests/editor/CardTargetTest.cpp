// A card or menu of the whole window answers for the section or chain entry it was opened for,
// also when an assistant (MCP set_json) or the host (a state) replaced the song while it was open:
// it acts where that section or entry is now, or refuses on the status line and changes nothing.
// Clicks and keys go through the window's peer; the song is read as the model exports it.

#include "engine/pattern/PatternLibrary.h"
#include "tests/editor/SongActionsWindow.h"
#include "tests/support/InstanceWithBridge.h"
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

const auto patternA = patternWith ("A", { { 0, "x..............." } });
const auto patternB = patternWith ("B", { { 1, "....x..........." } });
const auto patternX = patternWith ("X", { { 2, "........x......." } });
const auto patternY = patternWith ("Y", { { 3, "............x..." } });
const auto chorus = sectionWith ("Chorus", { patternB });

// B as the row headers leave it once their sounds were chosen: the routing belongs to the kit.
Dravo::PatternData routed (Dravo::PatternData pattern)
{
    pattern.noteMappings[1] = 40;
    pattern.noteLayers[1] = { 38, 40 };
    return pattern;
}

enum class Change
{
    mcp,
    hostState
};

class CardTargetTest : public DravoTest::SongActionsWindow, public ::testing::WithParamInterface<Change>
{
protected:
    void SetUp() override
    {
        DravoTest::parkPointer();
        processor().mcpBridge->timerCallback();
    }

    // What replaces the song while a card is open: the host's state and the assistant's project
    // JSON of that song, both taken before the window opens.
    struct Replacement
    {
        juce::MemoryBlock state;
        juce::var project;
    };

    Replacement replacementOf (std::vector<SongMode::Section> sections)
    {
        loadSong (std::move (sections));
        Replacement replacement;
        processor().getStateInformation (replacement.state);
        const auto read = bridge.send ("get_json");
        EXPECT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
        replacement.project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        return replacement;
    }

    // The song changes under the open card; the window shows the new song, as a user sees it
    // before answering.
    void replaceSong (const Replacement& replacement)
    {
        if (GetParam() == Change::mcp)
        {
            const auto read = bridge.send ("get_json");
            const auto written = bridge.send ("set_json",
                                              { { "project", replacement.project },
                                                { "expectedRevision", read["revision"] },
                                                { "changeId", "under-the-card-" + juce::String (bridge.requests) } });
            ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        }
        else
        {
            processor().setStateInformation (replacement.state.getData(), (int) replacement.state.getSize());
        }
        ASSERT_TRUE (DravoTest::pumpUntil ([this] {
            return strip().project.sections == model().getSectionedProject().sections && row().chain == model().getActiveSectionPatterns();
        })) << "the window shows the new song";
        DravoTest::pumpTimerRounds (33, 2);
    }

    void type (const juce::String& text)
    {
        for (const auto character : text)
            key (juce::KeyPress ((int) character, {}, character));
    }
    // The card's own button answers it.
    void confirmNameCard() { clickAt (inWindow (nameCard().submitButton)); }

    // Typed as the display delivers a user's keys, into the card that has just opened.
    void typeName (const juce::String& text)
    {
        ASSERT_TRUE (nameCard().isVisible());
        type (text);
        ASSERT_EQ (nameCard().nameField.getText(), text);
    }

    ChainNameOverlay& nameCard() { return child<ChainNameOverlay> ("dravo-chain-name"); }

    void expectRefusal (const char* status)
    {
        EXPECT_EQ (editor->getStatusText(), status);
        EXPECT_EQ (editor->getStatusColour(), juce::Colour (peach));
    }

    // Opens the card (or menu) on the song `before`, replaces the song, answers; the song as the
    // model holds it and the status line then tell what the answer did.
    struct Case
    {
        const char* name;
        std::vector<SongMode::Section> after; // the song that replaces `before` while the card is open
        std::vector<std::string> outline; // the song after the answer
        const char* status; // "" when the answer acts
    };

    void runCases (const std::vector<SongMode::Section>& before, const std::vector<Case>& cases, const std::function<void()>& open,
                   const std::function<void()>& answer)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto replacement = replacementOf (c.after);
            loadSong (before);
            openWindow();
            // The display's focus for the new window arrives before the card opens, as it does
            // long before a user's click; arriving later it would move the keys to the window.
            ASSERT_TRUE (DravoTest::pumpUntil ([this] { return editor->getPeer()->isFocused() && editor->hasKeyboardFocus (true); }));
            DravoTest::pumpTimerRounds (33, 3);
            open();
            replaceSong (replacement);
            answer();

            EXPECT_EQ (songOutline(), c.outline);
            if (*c.status != 0)
                expectRefusal (c.status);
            else
                EXPECT_FALSE (editor->getStatusText().contains ("changed")) << editor->getStatusText();
            closeWindow();
        }
    }

    DravoTest::BridgeRequests bridge { processor() };
};
} // namespace

//==================================================================================================
// Rename Pattern: the entry it was opened for takes the name where it is now; a chain without it
// keeps every name.
TEST_P (CardTargetTest, RenamingAnEntryNamesTheEntryTheCardWasOpenedFor)
{
    runCases (
        { sectionWith ("Verse", { patternA, patternB }) },
        {
            { "the chain replaced",
              { sectionWith ("Verse", { patternX, patternY }) },
              { "Verse: X Y x1" },
              "Status: The chain changed - nothing renamed" },
            { "the entry moved", { sectionWith ("Verse", { patternB, patternA }) }, { "Verse: Renamed B A x1" }, "" },
            { "the entry twice, neither in its place",
              { sectionWith ("Verse", { patternB, patternX, patternB }) },
              { "Verse: B X B x1" },
              "Status: The chain changed - nothing renamed" },
            { "another section active",
              { sectionWith ("Other", { patternA, patternB }) },
              { "Other: A B x1" },
              "Status: The chain changed - nothing renamed" },
        },
        [this] {
            chooseInMenu (rowMenus, slotPoint (1), "Rename");
            typeName ("Renamed B");
        },
        [this] { confirmNameCard(); });

    // An applied project leaves the kit's routing out of its patterns; the entry is still B.
    runCases (
        { sectionWith ("Verse", { patternA, routed (patternB) }) },
        {
            { "the entry moved without its routing", { sectionWith ("Verse", { patternB, patternA }) }, { "Verse: Renamed B A x1" }, "" },
        },
        [this] {
            chooseInMenu (rowMenus, slotPoint (1), "Rename");
            typeName ("Renamed B");
        },
        [this] { confirmNameCard(); });
}

// Save Pattern stores the rows of the entry it was opened for, whatever the chain holds by then.
TEST_P (CardTargetTest, SavingAPatternStoresTheRowsOfTheEntryTheCardWasOpenedFor)
{
    runCases (
        { sectionWith ("Verse", { patternX, patternY }) },
        {
            { "the chain replaced", { sectionWith ("Verse", { patternA, patternB }) }, { "Verse: A B x1" }, "" },
        },
        [this] {
            chooseInMenu (rowMenus, slotPoint (1), "Save Pattern");
            typeName ("Saved Y");
        },
        [this] {
            confirmNameCard();
            EXPECT_EQ (editor->getStatusText(), "Status: User pattern saved - Saved Y");
            const auto stored = Dravo::loadUserPatterns();
            const auto saved = std::find_if (stored.begin(), stored.end(),
                                             [] (const Dravo::PatternData& p) { return p.matchesNameAndCategory ("Saved Y", "User"); });
            ASSERT_NE (saved, stored.end());
            EXPECT_EQ (saved->instruments, patternY.instruments) << "Y's rows, not B's";
        });
}

// Replace: the pattern browser opened for an entry replaces that entry where it is now, or nothing.
TEST_P (CardTargetTest, ThePatternBrowserReplacesTheEntryItWasOpenedFor)
{
    runCases (
        { sectionWith ("Verse", { patternA, patternB }) },
        {
            { "the chain replaced",
              { sectionWith ("Verse", { patternX, patternY }) },
              { "Verse: X Y x1" },
              "Status: The chain changed - nothing replaced" },
            { "the entry moved", { sectionWith ("Verse", { patternB, patternA }) }, { "Verse: Four on the Floor A x1" }, "" },
            { "the entry twice, neither in its place",
              { sectionWith ("Verse", { patternB, patternX, patternB }) },
              { "Verse: B X B x1" },
              "Status: The chain changed - nothing replaced" },
        },
        [this] {
            chooseInMenu (rowMenus, slotPoint (1), "Replace");
            ASSERT_TRUE (browser().isVisible());
        },
        [this] { chooseInBrowser ("Four on the Floor"); });
}

// The pattern browser opened for a whole chain ("Choose One Pattern" of the row or of a tab) or for
// adding to the active chain puts its choice only into the chain it was opened for.
TEST_P (CardTargetTest, ThePatternBrowserChangesOnlyTheChainItWasOpenedFor)
{
    const auto choose = [this] { chooseInBrowser ("Four on the Floor"); };
    const auto chainReplaced = [] (const char* status) {
        return Case { "the chain replaced", { sectionWith ("Verse", { patternX, patternY }) }, { "Verse: X Y x1" }, status };
    };

    runCases (
        { sectionWith ("Verse", { patternA, patternB }) }, { chainReplaced ("Status: The chain changed - nothing replaced") },
        [this] {
            chooseInMenu (rowMenus, slotPoint (1), "Delete All");
            ASSERT_TRUE (browser().isVisible());
        },
        choose);

    runCases (
        { sectionWith ("Verse", { patternA, patternB }) }, { chainReplaced ("Status: The chain changed - nothing added") },
        [this] {
            clickAt (inWindow (row(),
                               juce::Rectangle<int> (SongRowComponent::slotPitch * row().getNumEntries(), 0, SongRowComponent::addSlotWidth,
                                                     SongRowComponent::rowHeight)));
            ASSERT_TRUE (browser().isVisible());
        },
        choose);

    runCases (
        { sectionWith ("Verse", { patternA }), chorus },
        {
            { "the section replaced",
              { sectionWith ("Verse", { patternA }), sectionWith ("Bridge", { patternX }) },
              { "Verse: A x1", "Bridge: X x1" },
              "Status: The sections changed - nothing replaced" },
            { "a section inserted before it",
              { sectionWith ("Intro", { patternY }), sectionWith ("Verse", { patternA }), chorus },
              { "Intro: Y x1", "Verse: A x1", "Chorus: Four on the Floor x1" },
              "" },
            { "the section twice, neither in its place",
              { chorus, sectionWith ("Verse", { patternA }), chorus },
              { "Chorus: B x1", "Verse: A x1", "Chorus: B x1" },
              "Status: The sections changed - nothing replaced" },
        },
        [this] {
            chooseInMenu (stripMenus, tabPoint (1), "Clear / Choose One Pattern");
            ASSERT_TRUE (browser().isVisible());
        },
        choose);
}

// Rename Section: the section it was opened for takes the name where it is now; a song without it
// keeps every name, and says so.
TEST_P (CardTargetTest, RenamingASectionNamesTheSectionTheCardWasOpenedFor)
{
    runCases (
        { sectionWith ("Verse", { patternA }), chorus },
        {
            { "the section replaced",
              { sectionWith ("Verse", { patternA }), sectionWith ("Bridge", { patternX }) },
              { "Verse: A x1", "Bridge: X x1" },
              "Status: The sections changed - nothing renamed" },
            { "a section inserted before it",
              { sectionWith ("Intro", { patternY }), sectionWith ("Verse", { patternA }), chorus },
              { "Intro: Y x1", "Verse: A x1", "Refrain: B x1" },
              "" },
            { "the section twice, neither in its place",
              { chorus, sectionWith ("Verse", { patternA }), chorus },
              { "Chorus: B x1", "Verse: A x1", "Chorus: B x1" },
              "Status: The sections changed - nothing renamed" },
        },
        [this] {
            chooseInMenu (stripMenus, tabPoint (1), "Rename");
            typeName ("Refrain");
        },
        [this] { confirmNameCard(); });
}

// Delete Section removes the section it asked about where it is now, or nothing.
TEST_P (CardTargetTest, DeletingASectionRemovesTheSectionTheCardAskedAbout)
{
    runCases (
        { sectionWith ("Verse", { patternA }), chorus },
        {
            { "the section replaced",
              { sectionWith ("Verse", { patternA }), sectionWith ("Bridge", { patternX }) },
              { "Verse: A x1", "Bridge: X x1" },
              "Status: The sections changed - nothing deleted" },
            { "a section inserted before it",
              { sectionWith ("Intro", { patternY }), sectionWith ("Verse", { patternA }), chorus },
              { "Intro: Y x1", "Verse: A x1" },
              "" },
            { "the section twice, neither in its place",
              { chorus, sectionWith ("Verse", { patternA }), chorus },
              { "Chorus: B x1", "Verse: A x1", "Chorus: B x1" },
              "Status: The sections changed - nothing deleted" },
        },
        [this] {
            chooseInMenu (stripMenus, tabPoint (1), "Delete Section");
            ASSERT_TRUE (child<ConfirmationOverlay> ("dravo-confirmation").isVisible());
        },
        [this] { clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton)); });
}

// An entry's repeat menu sets the repeats of the entry it was opened for, never another's.
TEST_P (CardTargetTest, AnEntrysRepeatMenuSetsTheRepeatsOfThatEntry)
{
    runCases (
        { sectionWith ("Verse", { patternA, patternB }) },
        {
            { "the chain replaced",
              { sectionWith ("Verse", { patternX, patternY }) },
              { "Verse: X Y x1" },
              "Status: The chain changed - repeats unchanged" },
            { "the entry moved", { sectionWith ("Verse", { patternB, patternA }) }, { "Verse: B*3 A x1" }, "" },
            { "the entry twice, neither in its place",
              { sectionWith ("Verse", { patternB, patternX, patternB }) },
              { "Verse: B X B x1" },
              "Status: The chain changed - repeats unchanged" },
            { "the entry gone",
              { sectionWith ("Verse", { patternA }) },
              { "Verse: A x1" },
              "Status: The chain changed - repeats unchanged" },
        },
        [this] {
            auto& button = *row().repeatButtons[1];
            button.menuPresenter = rowMenus.presenter();
            clickAt (inWindow (button));
            ASSERT_FALSE (rowMenus.shown.empty());
        },
        [this] {
            rowMenus.choose (3);
            DravoTest::handlePostedMessages();
        });
}

// A section's repeat menu sets that section's repeats, and the chain entry's menu items act on the
// entry they were opened for.
TEST_P (CardTargetTest, MenusActOnTheSectionOrEntryTheyWereOpenedFor)
{
    const auto chooseRepeatThree = [this] {
        const int id = findItem (stripMenus.shown.back().menu, repeatCountText (3));
        ASSERT_NE (id, 0);
        stripMenus.choose (id);
        DravoTest::handlePostedMessages();
    };
    runCases (
        { sectionWith ("Verse", { patternA }), chorus },
        {
            { "the section replaced",
              { sectionWith ("Verse", { patternA }), sectionWith ("Bridge", { patternX }) },
              { "Verse: A x1", "Bridge: X x1" },
              "Status: The sections changed - repeats unchanged" },
            { "a section inserted before it",
              { sectionWith ("Intro", { patternY }), sectionWith ("Verse", { patternA }), chorus },
              { "Intro: Y x1", "Verse: A x1", "Chorus: B x3" },
              "" },
            { "the section twice, neither in its place",
              { chorus, sectionWith ("Verse", { patternA }), chorus },
              { "Chorus: B x1", "Verse: A x1", "Chorus: B x1" },
              "Status: The sections changed - repeats unchanged" },
        },
        [this] {
            clickAt (tabPoint (1), juce::ModifierKeys::rightButtonModifier);
            ASSERT_FALSE (stripMenus.shown.empty());
        },
        chooseRepeatThree);

    runCases (
        { sectionWith ("Verse", { patternA, patternB }) },
        {
            { "the chain replaced",
              { sectionWith ("Verse", { patternX, patternY }) },
              { "Verse: X Y x1" },
              "Status: The chain changed - nothing deleted" },
            { "the entry moved", { sectionWith ("Verse", { patternB, patternA }) }, { "Verse: A x1" }, "" },
            { "the entry twice, neither in its place",
              { sectionWith ("Verse", { patternB, patternX, patternB }) },
              { "Verse: B X B x1" },
              "Status: The chain changed - nothing deleted" },
        },
        [this] {
            clickAt (slotPoint (1), juce::ModifierKeys::rightButtonModifier);
            ASSERT_FALSE (rowMenus.shown.empty());
        },
        [this] {
            const int id = findItem (rowMenus.shown.back().menu, "Delete");
            ASSERT_NE (id, 0);
            rowMenus.choose (id);
            DravoTest::handlePostedMessages();
        });
}

INSTANTIATE_TEST_SUITE_P (SongChangedUnderTheCard, CardTargetTest, ::testing::Values (Change::mcp, Change::hostState),
                          [] (const ::testing::TestParamInfo<Change>& change) {
                              return change.param == Change::mcp ? "ByMcp" : "ByHostState";
                          });
