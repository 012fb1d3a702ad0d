// What the song panel of the whole window shows a user: the selected chain entry in view however the
// window opens or is resized, the edited mark only on a section with unwritten edits, and section
// names as stored in the "More sections" menu and the hints. Clicks go through the window's peer.

#include "tests/editor/SongActionsWindow.h"

#include "views/ConfirmationOverlay.h"
#include "views/DrumGridMarks.h"

#include <vector>

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

const auto verseBeat = patternWith ("Beat", { { 0, "x...x...x...x..." } });
const auto chorusBeat = patternWith ("Back", { { 1, "x...x...x...x..." } });

// The mark's dot (7 px, peach at 0.95) covers this point of a tab whose area is given.
juce::Point<int> markPointOf (juce::Rectangle<int> tab) { return { tab.getRight() - 34, tab.getCentreY() }; }

bool isPeach (juce::Colour c)
{
    const juce::Colour peach (0xfff5a97f);
    return std::abs (c.getRed() - peach.getRed()) <= 24 && std::abs (c.getGreen() - peach.getGreen()) <= 24
        && std::abs (c.getBlue() - peach.getBlue()) <= 24;
}

class SongViewMarksTest : public DravoTest::SongActionsWindow
{
protected:
    void SetUp() override { DravoTest::parkPointer(); }

    static std::vector<Dravo::PatternData> chainOf (int entries)
    {
        std::vector<Dravo::PatternData> chain;
        for (int i = 0; i < entries; ++i)
            chain.push_back (patternWith ("P" + std::to_string (i + 1), { { i % 6, "x..............." } }));
        return chain;
    }

    // The whole entry lies inside the song row's viewport, as the window shows it.
    bool entryInView (int slot)
    {
        auto* viewport = row().findParentComponentOfClass<juce::Viewport>();
        if (viewport == nullptr)
            return false;
        const auto entry
            = juce::Rectangle<int> (slot * SongRowComponent::slotPitch, 0, SongRowComponent::slotWidth, SongRowComponent::rowHeight);
        return editor->getLocalArea (viewport, viewport->getLocalBounds()).contains (editor->getLocalArea (&row(), entry));
    }

    // For each tab shown, whether it carries the edited mark in a picture of the strip.
    std::vector<bool> markedTabs()
    {
        const auto picture = DravoTest::pictureOf (strip());
        std::vector<bool> marked;
        for (int k = 0; k < (int) strip().computeTabLayout().visibleSections.size(); ++k)
            marked.push_back (isPeach (DravoTest::colourAt (picture, markPointOf (strip().getTabArea (k)))));
        return marked;
    }

    bool writeEnabled() { return writeButton().isEnabled(); }

    // Outro, Bridge and Intro, two entries each, none like another.
    void loadOutroBridgeIntro()
    {
        loadSong (
            { sectionWith ("Outro",
                           { patternWith ("O1", { { 0, "x...x..........." } }), patternWith ("O2", { { 1, "x..x............" } }) }),
              sectionWith ("Bridge",
                           { patternWith ("B1", { { 2, "..x...x........." } }), patternWith ("B2", { { 3, "...x...x........" } }) }),
              sectionWith ("Intro",
                           { patternWith ("I1", { { 4, "....x...x......." } }), patternWith ("I2", { { 5, ".....x...x......" } }) }) });
    }

    void deleteTab (int tab)
    {
        chooseInMenu (stripMenus, tabPoint (tab), "Delete Section");
        auto& question = child<ConfirmationOverlay> ("dravo-confirmation");
        ASSERT_TRUE (question.isVisible());
        clickAt (inWindow (question.primaryButton));
    }

    // The steps of the grid's pattern that the grid marks as differing from its baseline.
    int markedSteps()
    {
        int steps = 0;
        for (int r = 0; r < 6; ++r)
        {
            const auto marks = readDrumGridRowMarks (model(), r);
            for (size_t step = 0; step < marks.changed.size(); ++step)
                steps += (marks.added[step] || marks.removed[step] || marks.changed[step]) ? 1 : 0;
        }
        return steps;
    }

    void hoverAt (juce::Point<float> at)
    {
        pointer (at, {});
        DravoTest::pumpTimerRounds (33, 2);
    }
};
} // namespace

//==================================================================================================
// A long chain opens with its selected entry in view; a resized window and the row's snapping to
// whole slots keep it there.
TEST_F (SongViewMarksTest, TheSelectedEntryOfALongChainIsInViewAtOpeningAndAfterAResize)
{
    for (const int selected : { 0, 4, 9 })
    {
        SCOPED_TRACE ("entry " + std::to_string (selected));
        loadSong ({ sectionWith ("Verse", chainOf (10)) });
        {
            const juce::ScopedLock stateLock (processor().editorStateLock);
            processor().selectedChainSlot = selected;
        }
        openWindow();
        ASSERT_EQ (row().selectedSlot, selected);
        ASSERT_TRUE (DravoTest::pumpTimerRounds (SongRowComponent::snapDelayMs));
        EXPECT_TRUE (entryInView (selected)) << "at opening";
        if (selected == 0)
        {
            EXPECT_EQ (row().findParentComponentOfClass<juce::Viewport>()->getViewPositionX(), 0);
        }

        for (const double scale : { 2.0, 0.5, 1.0 })
        {
            editor->setSize (juce::roundToInt (canvasWidth * scale), juce::roundToInt (canvasHeight * scale));
            ASSERT_TRUE (DravoTest::pumpTimerRounds (SongRowComponent::snapDelayMs));
            EXPECT_TRUE (entryInView (selected)) << "at " << scale * 100 << " %";
        }
        closeWindow();
    }
}

// A clean project shows the edited mark on no tab; an unwritten edit puts it on its section (the
// active one first), and Write or Revert takes it away again.
TEST_F (SongViewMarksTest, OnlyASectionWithUnwrittenEditsCarriesTheEditedMark)
{
    for (const bool revert : { false, true })
    {
        SCOPED_TRACE (revert ? "Revert" : "Write");
        loadSong ({ sectionWith ("Verse", { verseBeat }), sectionWith ("Chorus", { chorusBeat }), sectionWith ("Bridge", { verseBeat }) });
        openWindow();
        ASSERT_FALSE (writeEnabled()) << "a project just loaded is clean";
        EXPECT_EQ (markedTabs(), (std::vector<bool> { false, false, false }));

        clickAt (tabPoint (1));
        ASSERT_EQ (model().getActiveSectionIndex(), 1);
        EXPECT_EQ (markedTabs(), (std::vector<bool> { false, false, false })) << "choosing a section edits nothing";

        clickAt (gridCell (2, 3));
        ASSERT_TRUE (writeEnabled());
        EXPECT_EQ (markedTabs(), (std::vector<bool> { false, true, false })) << "the edited section";

        clickAt (tabPoint (2));
        EXPECT_EQ (markedTabs(), (std::vector<bool> { false, true, false })) << "the edits stay unwritten in their section";

        // The processor keeps the unwritten edits for the next window.
        closeWindow();
        openWindow();
        ASSERT_TRUE (writeEnabled());
        EXPECT_EQ (markedTabs(), (std::vector<bool> { false, true, false })) << "a reopened window";

        clickAt (inWindow (revert ? revertButton() : writeButton()));
        ASSERT_FALSE (writeEnabled());
        EXPECT_EQ (markedTabs(), (std::vector<bool> { false, false, false }));
        closeWindow();
    }
}

// The tab shows a name trimmed; the "More sections" menu and the hint show it as stored, and a
// blank name as "Section " and its number everywhere.
TEST_F (SongViewMarksTest, TheMoreMenuAndTheHintsShowSectionNamesAsStored)
{
    const juce::String names[] = { "  Intro ", "Verse", "   ", "Chorus", "Solo", " Outro  ", "\t", "Coda" };
    std::vector<SongMode::Section> sections;
    for (const auto& name : names)
        sections.push_back (sectionWith (name, { verseBeat }));
    loadSong (sections);
    openWindow();

    const struct
    {
        int tab;
        const char* hint;
    } hints[] = {
        { 0, "Section:   Intro  | 1 bar | 1 pattern" },
        { 1, "Section: Verse | 1 bar | 1 pattern" },
        { 2, "Section: Section 3 | 1 bar | 1 pattern" },
    };
    for (const auto& h : hints)
    {
        hoverAt (tabPoint (h.tab));
        EXPECT_EQ (editor->getStatusText(), h.hint) << "tab " << h.tab;
    }

    const auto hidden = strip().getHiddenSections();
    ASSERT_EQ (hidden, (std::vector<int> { 4, 5, 6, 7 })) << "four tabs fit beside the More button";
    clickAt (inWindow (strip(), strip().getMoreButtonArea()));
    ASSERT_EQ (stripMenus.shown.size(), 1u);
    EXPECT_EQ (DravoTest::menuLines (stripMenus.shown.back().menu),
               (std::vector<std::string> { "1 Solo", "2  Outro  ", "3 Section 7", "4 Coda" }));
}

//==================================================================================================
// Deleting, moving or duplicating a section leaves the marks on what changed: each section and
// entry is compared with the one the written song holds, wherever it stands now. A duplicate is a
// new section with every entry new; its original and the untouched sections carry no mark, whichever
// of them is chosen afterwards.
TEST_F (SongViewMarksTest, DeletingMovingOrDuplicatingASectionMarksOnlyWhatChanged)
{
    struct Case
    {
        const char* name;
        bool editBridgeFirst; // one step of Bridge's first entry edited before the action
        std::function<void()> act;
        std::vector<juce::String> sections;
        int active;
        int changedSection; // the section carrying the mark after the action, -1 none
        std::vector<int> changedEntries; // its marked entries
        int changedSteps; // the grid's marked steps on its first entry
    };
    static constexpr float behindTheLast = 3.0f * 128.0f + 20.0f, atTheFront = 10.0f;
    const Case cases[] = {
        { "the first deleted", false, [this] { deleteTab (0); }, { "Bridge", "Intro" }, 0, -1, {}, 0 },
        { "the middle deleted", false, [this] { deleteTab (1); }, { "Outro", "Intro" }, 1, -1, {}, 0 },
        { "the first moved behind the last", false, [this] { dragTab (0, behindTheLast); }, { "Bridge", "Intro", "Outro" }, 2, -1, {}, 0 },
        { "the last moved to the front", false, [this] { dragTab (2, atTheFront); }, { "Intro", "Outro", "Bridge" }, 1, -1, {}, 0 },
        { "the first duplicated",
          false,
          [this] { chooseInMenu (stripMenus, tabPoint (0), "Duplicate"); },
          { "Outro", "Outro", "Bridge", "Intro" },
          1,
          1,
          { 0, 1 },
          0 },
        { "the middle duplicated",
          false,
          [this] { chooseInMenu (stripMenus, tabPoint (1), "Duplicate"); },
          { "Outro", "Bridge", "Bridge", "Intro" },
          2,
          2,
          { 0, 1 },
          0 },
        { "Bridge edited, then the first deleted", true, [this] { deleteTab (0); }, { "Bridge", "Intro" }, 0, 0, { 0 }, 1 },
        { "Bridge edited, then moved to the front",
          true,
          [this] { dragTab (1, atTheFront); },
          { "Bridge", "Outro", "Intro" },
          0,
          0,
          { 0 },
          1 },
        { "Bridge edited, then the last moved to the front",
          true,
          [this] { dragTab (2, atTheFront); },
          { "Intro", "Outro", "Bridge" },
          2,
          2,
          { 0 },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadOutroBridgeIntro();
        openWindow();
        if (c.editBridgeFirst)
        {
            clickAt (tabPoint (1));
            clickAt (gridCell (0, 9));
            ASSERT_EQ (row().editedSlots, std::vector<int> { 0 });
            ASSERT_EQ (markedSteps(), 1);
        }

        c.act();
        ASSERT_EQ (sectionNames(), c.sections);
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        EXPECT_TRUE (writeEnabled()) << "the song differs from the written one";

        // The marks stay where the change is, whichever section the user chooses.
        std::vector<bool> expectedTabs (c.sections.size(), false);
        if (c.changedSection >= 0)
            expectedTabs[(size_t) c.changedSection] = true;
        std::vector<int> shown { c.active };
        for (int tab = 0; tab < (int) c.sections.size(); ++tab)
            if (tab != c.active)
                shown.push_back (tab);
        for (const int tab : shown)
        {
            SCOPED_TRACE ("section " + std::to_string (tab) + " chosen");
            if (tab != model().getActiveSectionIndex())
                clickAt (tabPoint (tab));
            ASSERT_EQ (model().getActiveSectionIndex(), tab);
            EXPECT_EQ (markedTabs(), expectedTabs);
            const bool changed = tab == c.changedSection;
            EXPECT_EQ (row().editedSlots, changed ? c.changedEntries : std::vector<int> {});
            EXPECT_EQ (markedSteps(), changed ? c.changedSteps : 0) << "the grid's marks on the first entry";
        }
        closeWindow();
    }
}

// Two sections alike: with X, A and A written, deleting X leaves both As standing for a written
// A each, so neither carries a mark; with the second A edited first, only it keeps its mark and
// its edited entry, whichever section is chosen afterwards.
TEST_F (SongViewMarksTest, DeletingTheFirstOfXAndTwoAlikeSectionsMarksOnlyTheEditedOne)
{
    const auto a
        = sectionWith ("A", { patternWith ("A1", { { 0, "x.......x......." } }), patternWith ("A2", { { 1, "....x.......x..." } }) });
    for (const bool secondEdited : { false, true })
    {
        SCOPED_TRACE (secondEdited ? "the second A edited" : "nothing edited");
        loadSong ({ sectionWith ("X", { patternWith ("X1", { { 2, "..x...x...x...x." } }) }), a, a });
        openWindow();
        if (secondEdited)
        {
            clickAt (tabPoint (2));
            clickAt (gridCell (3, 5));
            ASSERT_EQ (row().editedSlots, std::vector<int> { 0 });
        }

        deleteTab (0);
        ASSERT_EQ (sectionNames(), (std::vector<juce::String> { "A", "A" }));
        EXPECT_TRUE (writeEnabled());

        const std::vector<bool> expectedTabs { false, secondEdited };
        for (const int tab : { model().getActiveSectionIndex(), 1 - model().getActiveSectionIndex() })
        {
            SCOPED_TRACE ("section " + std::to_string (tab) + " chosen");
            if (tab != model().getActiveSectionIndex())
                clickAt (tabPoint (tab));
            ASSERT_EQ (model().getActiveSectionIndex(), tab);
            EXPECT_EQ (markedTabs(), expectedTabs);
            const bool edited = secondEdited && tab == 1;
            EXPECT_EQ (row().editedSlots, edited ? std::vector<int> { 0 } : std::vector<int> {});
            EXPECT_EQ (markedSteps(), edited ? 1 : 0);
        }
        closeWindow();
    }
}

// Pictures of the section strip after the first section was deleted, clean and with Bridge edited,
// to look at: Bridge carries its mark at every scale only when it was edited, Intro never does.
TEST_F (SongViewMarksTest, PicturesOfTheStripAfterTheFirstSectionWasDeleted)
{
    for (const bool bridgeEdited : { false, true })
    {
        SCOPED_TRACE (bridgeEdited ? "Bridge edited" : "nothing edited");
        loadOutroBridgeIntro();
        openWindow();
        if (bridgeEdited)
        {
            clickAt (tabPoint (1));
            clickAt (gridCell (0, 9));
        }
        deleteTab (0);
        ASSERT_EQ (sectionNames(), (std::vector<juce::String> { "Bridge", "Intro" }));

        for (const float scale : { 0.5f, 1.0f, 2.0f })
        {
            // The strip as the window shows it, over the window's own background.
            const auto window = DravoTest::pictureOf (*editor, scale);
            const auto area = editor->getLocalArea (&strip(), strip().getLocalBounds()).toFloat() * scale;
            DravoTest::writePicture (window.getClippedImage (area.getSmallestIntegerContainer()),
                                     juce::String ("strip-after-delete-") + (bridgeEdited ? "edited-" : "clean-")
                                         + juce::String (juce::roundToInt (scale * 100)));
            for (int tab = 0; tab < 2; ++tab)
            {
                const auto mark = editor->getLocalPoint (&strip(), markPointOf (strip().getTabArea (tab)));
                EXPECT_EQ (isPeach (DravoTest::colourAt (window, mark, scale)), bridgeEdited && tab == 0)
                    << "tab " << tab << " at " << scale * 100 << " %";
            }
        }
        closeWindow();
    }
}

//==================================================================================================
// Pictures of the window at 50, 100 and 200 % with a clean project and with an edited section, to
// look at; the edited one carries its mark at every scale.
TEST_F (SongViewMarksTest, PicturesOfACleanAndAnEditedProjectAtEveryScale)
{
    loadSong ({ sectionWith ("Verse", chainOf (10)), sectionWith ("Chorus", { chorusBeat }) });
    openWindow();
    ASSERT_TRUE (DravoTest::pumpTimerRounds (SongRowComponent::snapDelayMs));

    for (const bool edited : { false, true })
    {
        if (edited)
        {
            clickAt (gridCell (1, 6));
            ASSERT_TRUE (writeEnabled());
        }
        for (const float scale : { 0.5f, 1.0f, 2.0f })
        {
            const auto picture = DravoTest::pictureOf (*editor, scale);
            DravoTest::writePicture (
                picture, juce::String ("song-marks-") + (edited ? "edited-" : "clean-") + juce::String (juce::roundToInt (scale * 100)));
            const auto mark = editor->getLocalPoint (&strip(), markPointOf (strip().getTabArea (0)));
            EXPECT_EQ (isPeach (DravoTest::colourAt (picture, mark, scale)), edited) << scale;
        }
    }
}
