// The song row's entries in the whole window: clicked, deleted from the row's menu, and dragged
// onto the section strip, where a tab takes the pattern and the gaps and the add area make a new
// section. The song, the selection, the status, the drag ghost and what plays next.

#include "tests/editor/SongActionsWindow.h"

#include "views/EditorPalette.h"
#include "views/PatternHelpers.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

// Each pattern plays its kick on a step of its own, so a bar tells which one played.
Dravo::PatternData kickOn (const std::string& name, int step)
{
    std::string steps (16, '.');
    steps[(size_t) step] = 'x';
    return patternWith (name, { { 0, steps } });
}

const auto one = kickOn ("One", 0), two = kickOn ("Two", 2), three = kickOn ("Three", 4), four = kickOn ("Four", 6);

class ChainDragTest : public DravoTest::SongActionsWindow
{
protected:
    // The steps the kick plays in each of the next bars, from the song's start.
    std::vector<std::vector<int>> kickStepsOfBars (int bars)
    {
        const int kick = model().getInstrumentNote (0);
        harness.moveTo (0.0);
        const auto start = harness.samplesPlayed;
        const auto heard = harness.play (bars * samplesPerBar, blockSize);
        std::vector<std::vector<int>> steps ((size_t) bars);
        for (const auto onset : onsetsOf (heard, kick))
            steps[(size_t) ((onset - start) / samplesPerBar)].push_back ((int) (((onset - start) % samplesPerBar) / samplesPerStep));
        return steps;
    }

    // The ghost's place in canvas units, as the window's content wrapper holds it.
    juce::Rectangle<int> canvasTab (int visiblePosition) { return strip().getTabArea (visiblePosition) + strip().getPosition(); }
};
} // namespace

//==================================================================================================
// A chain entry dropped on a tab moves there: onto an untouched Init section it replaces the Init
// pattern, onto a section with patterns it is appended, and a section left empty goes. A full
// section refuses it and the source keeps it.
TEST_F (ChainDragTest, AnEntryDroppedOnATabMovesIntoThatSection)
{
    std::vector<Dravo::PatternData> sixteen;
    for (int i = 0; i < SongMode::maxChainPatterns; ++i)
        sixteen.push_back (kickOn ("Full " + std::to_string (i), i));

    struct Case
    {
        const char* name;
        std::vector<SongMode::Section> song;
        int editedSection, slot, tab;
        std::vector<juce::String> sections;
        std::vector<std::vector<std::string>> chains;
        int active, selected;
        juce::String status;
        juce::uint32 statusColour;
    };
    const Case cases[] = {
        { "the only entry of the second section onto the first",
          { sectionWith ("Verse", { one }), sectionWith ("Chorus", { two }) },
          1,
          0,
          0,
          { "Verse" },
          { { "One", "Two" } },
          0,
          1,
          "Status: Pattern sent to Verse",
          teal },
        { "onto a section that holds only Init",
          { sectionWith ("Intro", { makeInitPattern() }), sectionWith ("Verse", { one, two }) },
          1,
          1,
          0,
          { "Intro", "Verse" },
          { { "Two" }, { "One" } },
          0,
          0,
          "Status: Pattern sent to Intro",
          teal },
        { "the first section's entry onto the last",
          { sectionWith ("Verse", { one, two }), sectionWith ("Chorus", { three }), sectionWith ("Outro", { four }) },
          0,
          0,
          2,
          { "Verse", "Chorus", "Outro" },
          { { "Two" }, { "Three" }, { "Four", "One" } },
          2,
          1,
          "Status: Pattern sent to Outro",
          teal },
        { "the first section's only entry onto the last",
          { sectionWith ("Verse", { one }), sectionWith ("Chorus", { three }), sectionWith ("Outro", { four }) },
          0,
          0,
          2,
          { "Chorus", "Outro" },
          { { "Three" }, { "Four", "One" } },
          1,
          1,
          "Status: Pattern sent to Outro",
          teal },
        { "the first section's only entry onto a later one",
          { sectionWith ("A", { one }), sectionWith ("B", { two }), sectionWith ("C", { three }), sectionWith ("D", { four }) },
          0,
          0,
          2,
          { "B", "C", "D" },
          { { "Two" }, { "Three", "One" }, { "Four" } },
          1,
          1,
          "Status: Pattern sent to C",
          teal },
        { "onto a full section",
          { sectionWith ("Verse", sixteen), sectionWith ("Chorus", { one, two }) },
          1,
          0,
          0,
          { "Verse", "Chorus" },
          {},
          1,
          0,
          "Status: Target section pattern limit reached",
          peach },
        { "onto its own section",
          { sectionWith ("Verse", { one, two }), sectionWith ("Chorus", { three }) },
          0,
          1,
          0,
          { "Verse", "Chorus" },
          { { "One", "Two" }, { "Three" } },
          0,
          0,
          "",
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadSong (c.song);
        const auto before = model().getSectionedProject();
        openWindow();
        if (c.editedSection != 0)
            clickAt (tabPoint (c.editedSection));
        dragSlotTo (c.slot, tabPoint (c.tab));

        EXPECT_EQ (sectionNames(), c.sections);
        if (c.chains.empty())
        {
            auto after = model().getSectionedProject();
            after.activeSectionIndex = before.activeSectionIndex;
            EXPECT_EQ (after, before) << "nothing moved";
        }
        for (size_t s = 0; s < c.chains.size(); ++s)
            EXPECT_EQ (chainNames ((int) s), c.chains[s]) << "section " << s;
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        EXPECT_EQ (selectedSlot(), c.selected);
        EXPECT_EQ (row().getNumEntries(), (int) chainNames (c.active).size()) << "the row shows the active chain";
        EXPECT_EQ (strip().getNumSections(), (int) c.sections.size());
        EXPECT_EQ (selectedSectionName(), c.sections[(size_t) c.active]);
        if (c.status.isNotEmpty())
        {
            EXPECT_EQ (editor->getStatusText(), c.status);
            EXPECT_EQ (editor->getStatusColour(), juce::Colour (c.statusColour));
        }
        else
        {
            EXPECT_FALSE (editor->getStatusText().startsWith ("Status: Pattern sent"));
        }
        if (c.statusColour == teal)
        {
            EXPECT_EQ (row().selectedSlot, c.selected);
            const auto& moved = c.chains[(size_t) c.active][(size_t) c.selected];
            EXPECT_EQ (model().getLivePattern().name, moved) << "the grid shows the moved pattern";
            EXPECT_TRUE (projectEdited());
        }
        EXPECT_FALSE (ghost().isVisible()) << "the ghost goes with the drag";
        EXPECT_EQ (strip().dropTarget, SectionDropTarget {});
        EXPECT_FALSE (row().externalDragTarget);
        closeWindow();
    }
}

// A chain entry dropped in a gap between tabs or on the strip's add area becomes a new section
// right there, named after the new count, with the knob settings of the section it came from.
TEST_F (ChainDragTest, AnEntryDroppedBetweenTabsOrOnTheAddAreaBecomesANewSection)
{
    const auto chorus = withOwnKnobs (sectionWith ("Chorus", { two, three }, 4));

    struct Case
    {
        const char* name;
        std::vector<SongMode::Section> song;
        int editedSection, slot;
        std::function<juce::Point<float>()> where;
        std::vector<juce::String> sections;
        std::vector<std::vector<std::string>> chains;
        int active;
    };
    const Case cases[] = {
        { "onto the add area",
          { sectionWith ("Verse", { one }), chorus },
          1,
          1,
          [this] { return addAreaPoint(); },
          { "Verse", "Chorus", "Section 3" },
          { { "One" }, { "Two" }, { "Three" } },
          2 },
        { "into the gap after the first tab",
          { sectionWith ("Verse", { one }), chorus },
          1,
          0,
          [this] { return editor->getLocalPoint (&strip(), juce::Point<float> (126.0f, 15.0f)); },
          { "Verse", "Section 3", "Chorus" },
          { { "One" }, { "Two" }, { "Three" } },
          1 },
        { "the only entry onto the add area",
          { sectionWith ("Verse", { one }), sectionWith ("Chorus", { two }) },
          0,
          0,
          [this] { return addAreaPoint(); },
          { "Chorus", "Section 2" },
          { { "Two" }, { "One" } },
          1 },
        { "the only entry into the gap before the last tab",
          { sectionWith ("Verse", { one }), sectionWith ("Chorus", { two }), sectionWith ("Outro", { three }) },
          0,
          0,
          [this] { return editor->getLocalPoint (&strip(), juce::Point<float> (254.0f, 15.0f)); },
          { "Chorus", "Section 3", "Outro" },
          { { "Two" }, { "One" }, { "Three" } },
          1 },
        { "behind the tabs, past the add area",
          { sectionWith ("Verse", { one, four }), chorus },
          0,
          1,
          [this] { return editor->getLocalPoint (&strip(), juce::Point<float> (500.0f, 15.0f)); },
          { "Verse", "Chorus", "Section 3" },
          { { "One" }, { "Two", "Three" }, { "Four" } },
          2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openWindowOn (c.song, c.editedSection);
        const auto source = model().getSectionedProject().sections[(size_t) c.editedSection];

        dragSlotTo (c.slot, c.where());

        EXPECT_EQ (sectionNames(), c.sections);
        for (size_t s = 0; s < c.chains.size(); ++s)
            EXPECT_EQ (chainNames ((int) s), c.chains[s]) << "section " << s;
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        EXPECT_EQ (strip().activeSection, c.active);
        EXPECT_EQ (selectedSlot(), 0);
        EXPECT_EQ (selectedSectionName(), c.sections[(size_t) c.active]);
        EXPECT_EQ (editor->getStatusText(), "Status: Pattern sent to " + c.sections[(size_t) c.active]);
        EXPECT_EQ (editor->getStatusColour(), juce::Colour (teal));

        const auto made = model().getSectionedProject().sections[(size_t) c.active];
        expectKnobsOf (source, made);
        EXPECT_EQ (made.repeatCount, 1);
        EXPECT_EQ (row().getNumEntries(), 1);
        EXPECT_EQ (model().getLivePattern().name, c.chains[(size_t) c.active][0]) << "the grid shows it";
        closeWindow();
    }
}

// After a drop the section that plays is the one the pattern went to, from the next block on.
TEST_F (ChainDragTest, TheSectionAPatternWasSentToPlaysFromTheNextBlock)
{
    loadSong ({ sectionWith ("Verse", { one }), sectionWith ("Chorus", { two, three }) });
    openWindow();
    clickAt (tabPoint (1));

    dragSlotTo (1, tabPoint (0));
    ASSERT_EQ (chainNames (0), (std::vector<std::string> { "One", "Three" }));

    EXPECT_EQ (kickStepsOfBars (3), (std::vector<std::vector<int>> { { 0 }, { 4 }, { 0 } })) << "One, Three, One again";
}

// A drag that leaves the strip and ends elsewhere reorders the row as before; the ghost shows only
// over the strip.
TEST_F (ChainDragTest, ADragThatEndsOffTheStripReordersTheRow)
{
    loadSong ({ sectionWith ("Verse", { one, two, three }) });
    openWindow();

    bool ghostShown = true;
    dragSlotTo (0, slotPoint (2) + juce::Point<float> (40.0f, 0.0f), [&] { ghostShown = ghost().isVisible(); });

    EXPECT_FALSE (ghostShown);
    EXPECT_EQ (chainNames (0), (std::vector<std::string> { "Two", "Three", "One" }));
    EXPECT_EQ (sectionNames(), std::vector<juce::String> { "Verse" });
    EXPECT_EQ (kickStepsOfBars (3), (std::vector<std::vector<int>> { { 2 }, { 4 }, { 0 } }));
}

//==================================================================================================
// While an entry is held over the strip the ghost takes the place where it would land: the tab
// under it, or a tab's width where a new section would go; the strip marks the target and the row
// stops drawing its own floating copy. Pictures at 100 % to look at.
TEST_F (ChainDragTest, TheGhostTakesThePlaceWhereTheEntryWouldLand)
{
    struct Case
    {
        const char* name;
        double scale;
        std::function<juce::Point<float>()> where;
        SectionDropTarget target;
        int ghostTabPosition; // the tab place the ghost covers, in tab pitches from the strip's left
        const char* picture;
    };
    const Case cases[] = {
        { "on the first tab",
          1.0,
          [this] { return tabPoint (0); },
          { SectionDropTarget::sectionTab, 0, -1 },
          0,
          "chain-drag-ghost-on-tab" },
        { "on the second tab at 200 %", 2.0, [this] { return tabPoint (1); }, { SectionDropTarget::sectionTab, 1, -1 }, 1, nullptr },
        { "on the add area",
          1.0,
          [this] { return addAreaPoint(); },
          { SectionDropTarget::insertPosition, -1, 2 },
          2,
          "chain-drag-ghost-on-add-area" },
        { "on the add area at 50 %", 0.5, [this] { return addAreaPoint(); }, { SectionDropTarget::insertPosition, -1, 2 }, 2, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadSong ({ sectionWith ("Verse", { one, two }), sectionWith ("Chorus", { three }) });
        openWindow();
        editor->setSize (juce::roundToInt (960 * c.scale), juce::roundToInt (518 * c.scale));
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2)) << "the window's refresh ran";

        juce::Rectangle<int> ghostArea;
        SectionDropTarget shownTarget;
        bool ghostVisible = false, rowHandsOver = false;
        dragSlotTo (1, c.where(), [&] {
            ghostVisible = ghost().isVisible();
            ghostArea = ghost().getBounds();
            shownTarget = strip().dropTarget;
            rowHandsOver = row().externalDragTarget;
            EXPECT_EQ (ghost().getParentComponent(), strip().getParentComponent()) << "on the canvas";
            if (c.picture != nullptr)
            {
                const auto picture = DravoTest::pictureOf (*editor, 1.0f);
                DravoTest::writePicture (picture, c.picture);
                const auto centre = editor->getLocalArea (&ghost(), ghost().getLocalBounds()).getCentre();
                EXPECT_NE (DravoTest::colourAt (picture, centre), DravoTest::colourAt (picture, centre.translated (0, 60)))
                    << "the ghost is drawn";
            }
        });

        EXPECT_TRUE (ghostVisible);
        EXPECT_TRUE (rowHandsOver);
        EXPECT_EQ (shownTarget, c.target);
        EXPECT_EQ (
            ghostArea,
            juce::Rectangle<int> (strip().getX() + c.ghostTabPosition * (SectionStripComponent::tabWidth + SectionStripComponent::tabGap),
                                  strip().getY(), SectionStripComponent::tabWidth, strip().getHeight()));
        EXPECT_FALSE (ghost().isVisible());
        closeWindow();
    }
}

//==================================================================================================
// The row's own edits reach the song: deleting the last entry removes the section when others are
// left and starts the only one again from Init; a reorder or copy stores the chain.
TEST_F (ChainDragTest, TheRowsOwnEditsReachTheSong)
{
    struct Case
    {
        const char* name;
        std::vector<SongMode::Section> song;
        int editedSection, slot;
        const char* item;
        std::vector<juce::String> sections;
        std::vector<std::string> activeChain;
        int active, selected;
    };
    const Case cases[] = {
        { "the only entry of a section",
          { sectionWith ("Verse", { one }), sectionWith ("Chorus", { two }) },
          1,
          0,
          "Delete",
          { "Verse" },
          { "One" },
          0,
          0 },
        { "the only entry of the first section",
          { sectionWith ("Verse", { one }), sectionWith ("Chorus", { two }) },
          0,
          0,
          "Delete",
          { "Chorus" },
          { "Two" },
          0,
          0 },
        { "the only entry of the only section", { sectionWith ("Verse", { one }) }, 0, 0, "Delete", { "Verse" }, { "Init" }, 0, 0 },
        { "one of two entries", { sectionWith ("Verse", { one, two }) }, 0, 0, "Delete", { "Verse" }, { "Two" }, 0, 0 },
        { "a copy", { sectionWith ("Verse", { one, two }) }, 0, 0, "Copy", { "Verse" }, { "One", "One", "Two" }, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openWindowOn (c.song, c.editedSection);

        chooseInMenu (rowMenus, slotPoint (c.slot), c.item);

        EXPECT_EQ (sectionNames(), c.sections);
        EXPECT_EQ (model().getActiveSectionIndex(), c.active);
        EXPECT_EQ (chainNames (c.active), c.activeChain);
        EXPECT_EQ (row().getNumEntries(), (int) c.activeChain.size());
        EXPECT_EQ (selectedSlot(), c.selected);
        EXPECT_EQ (strip().getNumSections(), (int) c.sections.size());
        EXPECT_EQ (model().getLivePattern().name, c.activeChain[(size_t) c.selected]) << "the grid";
        EXPECT_TRUE (projectEdited());

        const auto bar = kickStepsOfBars (1);
        const int expectedStep = c.activeChain[0] == "Init" ? -1 : c.activeChain[0] == "Two" ? 2 : 0;
        EXPECT_EQ (bar[0], expectedStep < 0 ? std::vector<int> {} : std::vector<int> { expectedStep }) << "what plays next";
        closeWindow();
        rowMenus.shown.clear();
    }
}

// A click on another entry puts it in the grid; the grid's next edit lands in it.
TEST_F (ChainDragTest, AClickedEntryIsLoadedIntoTheGrid)
{
    loadSong ({ sectionWith ("Verse", { one, two, three }) });
    openWindow();

    for (const int slot : { 2, 0, 1 })
    {
        SCOPED_TRACE (slot);
        clickAt (slotPoint (slot));
        EXPECT_EQ (selectedSlot(), slot);
        EXPECT_EQ (row().selectedSlot, slot);
        EXPECT_EQ (model().getLivePattern().name, chainNames (0)[(size_t) slot]);
    }
}
