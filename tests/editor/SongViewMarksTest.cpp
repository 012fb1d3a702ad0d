// What the song panel of the whole window shows a user: the selected chain entry in view however the
// window opens or is resized, the edited mark only on a section with unwritten edits, and section
// names as stored in the "More sections" menu and the hints. Clicks go through the window's peer.

#include "tests/editor/SongActionsWindow.h"

#include <vector>

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

const auto verseBeat = patternWith ("Beat", { { 0, "x...x...x...x..." } });
const auto chorusBeat = patternWith ("Back", { { 1, "x...x...x...x..." } });

// The mark's dot (7 px, peach at 0.95) covers this point of a tab whose area is given.
juce::Point<int> markPointOf (juce::Rectangle<int> tab) { return { tab.getRight() - 8, tab.getY() + 7 }; }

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
            EXPECT_EQ (row().findParentComponentOfClass<juce::Viewport>()->getViewPositionX(), 0);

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
