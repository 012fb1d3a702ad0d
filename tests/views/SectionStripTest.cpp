// The section strip's tabs, buttons, menus, drags and drop targets, driven at canvas points where
// the window places the strip, for songs of 1 to 32 sections.
#include "views/SectionStripComponent.h"

#include "tests/support/PlaybackHarness.h"
#include "tests/support/WindowTestSupport.h"
#include "tests/views/SongViewsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Calls = std::vector<std::string>;

namespace
{
struct SectionStripFixture : public ::testing::Test
{
    SectionStripFixture()
    {
        canvas.setSize (960, 518);
        // Tests send gestures to the canvas, not the strip, so these bounds decide where onCanvas
        // points land. A strip that was not added to the canvas would never receive them.
        strip.setBounds (64, 51, 684, 30);
        canvas.addAndMakeVisible (strip);
        // Menus go to the caught presenter instead of opening, so a test reads menus.shown and
        // answers with menus.choose, which delivers the chosen id as the real menu would.
        strip.menuPresenter = menus.presenter();
        // Each callback only appends a line to calls, such as "clicked 1", "moved 1 to 4" or
        // "repeat 2 x5". The tests then compare the whole vector, so a gesture that reaches two
        // callbacks, or the wrong section, shows up as a mismatch.
        strip.onSectionClicked = [this] (int s) { log ("clicked " + std::to_string (s)); };
        strip.onSectionMoved = [this] (int from, int to) { log ("moved " + std::to_string (from) + " to " + std::to_string (to)); };
        strip.onAddSection = [this] { log ("add"); };
        strip.onRenameSection = [this] (int s) { log ("rename " + std::to_string (s)); };
        strip.onDuplicateSection = [this] (int s) { log ("duplicate " + std::to_string (s)); };
        strip.onClearSection = [this] (int s) { log ("clear " + std::to_string (s)); };
        strip.onDeleteSection = [this] (int s) { log ("delete " + std::to_string (s)); };
        strip.onRepeatChosen = [this] (int s, int n) { log ("repeat " + std::to_string (s) + " x" + std::to_string (n)); };
    }

    // A song of `count` sections ("Part 1".."Part n", one pattern each), stored in the live model
    // and handed to the strip as the window does.
    void loadSong (int count, int active = 0)
    {
        SongMode::SectionedProject song;
        for (int i = 0; i < count; ++i)
            song.sections.push_back (DravoTest::sectionWith ("Part " + juce::String (i + 1), { DravoTest::patternWith ("P", {}) }));
        song.activeSectionIndex = active;
        // The song goes through the live model, and the strip receives the model's copy back, as
        // the window does.
        model().setSectionedProject (song);
        strip.setProject (model().getSectionedProject());
        // Clearing here means a test sees only what its own gestures log, not anything setProject
        // might have triggered.
        calls.clear();
    }

    // Converts a strip-local point to canvas coordinates. y defaults to 15, the middle of the
    // 30-pixel strip.
    juce::Point<float> onCanvas (float x, float y = 15.0f) const { return canvas.getLocalPoint (&strip, juce::Point<float> (x, y)); }
    // Tabs are 124 wide on a 128-pixel pitch from x 0, so the tab in visible place i spans i*128
    // to i*128+123 and is centred at i*128+62. Place 3, for example, is centred at 446. The index
    // is the tab's place in the strip, not the section it shows.
    juce::Point<float> tabCentre (int visibleIndex) const { return onCanvas ((float) (visibleIndex * 128 + 62)); }
    void log (const std::string& call) { calls.push_back (call); }
    SessionModel& model() { return harness.processor->liveModel; }

    DravoTest::Harness harness;
    juce::Component canvas;
    SectionStripComponent strip;
    DravoTest::CaughtMenus menus;
    Calls calls;
};

// Builds a repeat entry's label as the menu writes it: the fixed UTF-8 character given here as
// bytes, followed by the count. times (3), for example, ends in "3".
std::string times (int n) { return std::string (juce::CharPointer_UTF8 ("\xc3\x97")) + std::to_string (n); }
} // namespace

// One layout expectation. The inputs are the song size, the active section and the strip width.
// The outputs are the sections that get tabs, whether the more button appears, and which sections
// the strip reports as hidden.
struct LayoutCase
{
    const char* name;
    int sections, active, width;
    std::vector<int> tabs;
    bool more;
    std::vector<int> hidden;
};

TEST_F (SectionStripFixture, TabsShowTheFirstSectionsAndAlwaysTheActiveOne)
{
    // The hit test below shows the add button 26 wide and the more button 44 wide, followed by a
    // 4-pixel gap. Five tabs alone end at 640 + 26 = 666, while five beside both buttons need 640
    // + 44 + 4 + 26 = 714. That is why 665 and 684 drop to four tabs. When only one tab fits, it
    // shows section 0 even if another section is active.
    const LayoutCase cases[] = {
        { "five fit in 666", 5, 0, 666, { 0, 1, 2, 3, 4 }, false, {} },
        { "at 665 four tabs and the more button", 5, 0, 665, { 0, 1, 2, 3 }, true, { 4 } },
        { "the active section takes the last tab", 8, 6, 714, { 0, 1, 2, 3, 6 }, true, { 4, 5, 7 } },
        { "an active section among the first keeps them", 8, 2, 714, { 0, 1, 2, 3, 4 }, true, { 5, 6, 7 } },
        { "the window's 684 px hold four beside the buttons", 8, 6, 684, { 0, 1, 2, 6 }, true, { 3, 4, 5, 7 } },
        { "too narrow for two: section 0 alone", 4, 3, 200, { 0 }, true, { 1, 2, 3 } },
        { "one section", 1, 0, 684, { 0 }, false, {} },
        { "no room but one section", 1, 0, 100, { 0 }, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One strip serves every case, so each case sets its own width before the song loads.
        strip.setSize (c.width, 30);
        loadSong (c.sections, c.active);
        const auto layout = strip.computeTabLayout();
        EXPECT_EQ (layout.visibleSections, c.tabs);
        EXPECT_EQ (layout.showsMoreButton, c.more);
        EXPECT_EQ (strip.getHiddenSections(), c.hidden);
        // Tab width and start never change with the strip's width; a narrower strip shows fewer
        // tabs, not narrower ones.
        EXPECT_EQ (layout.tabWidth, 124.0f);
        EXPECT_EQ (layout.firstTabX, 0.0f);
    }
}

TEST_F (SectionStripFixture, EverySongOfOneToThirtyTwoSectionsHasTheActiveTabAndTheRestBehindMore)
{
    // The three active positions cover the first, a middle and the last section. For a one-section
    // song all three are 0, which repeats the same case.
    for (int count = 1; count <= 32; ++count)
        for (const int active : { 0, count / 2, count - 1 })
        {
            SCOPED_TRACE (std::to_string (count) + " sections, active " + std::to_string (active));
            loadSong (count, active);
            const auto layout = strip.computeTabLayout();
            const int shown = (int) layout.visibleSections.size();
            EXPECT_EQ (shown, count <= 5 ? count : 4) << "684 px hold five tabs, or four beside the more button";
            EXPECT_NE (std::find (layout.visibleSections.begin(), layout.visibleSections.end(), active), layout.visibleSections.end());
            // Shown and hidden counts add up to the song's size.
            EXPECT_EQ (shown + (int) strip.getHiddenSections().size(), count);
            EXPECT_EQ (layout.showsMoreButton, count > 5);

            // The add button is where a press adds, the more button where it lists.
            DravoTest::click (canvas, onCanvas ((float) strip.getAddButtonArea().getCentreX()));
            // loadSong cleared calls, so the add press must be the only entry.
            EXPECT_EQ (calls, (Calls { "add" }));
            if (layout.showsMoreButton)
            {
                menus.shown.clear();
                DravoTest::click (canvas, onCanvas ((float) strip.getMoreButtonArea().getCentreX()));
                ASSERT_EQ (menus.shown.size(), 1u);
                // The more menu has one line per hidden section.
                EXPECT_EQ (DravoTest::menuLines (menus.shown[0].menu).size(), (size_t) (count - shown));
                // Choosing the last id picks the last hidden section, which the strip reports as a
                // click on that section. For example, with 8 sections and section 0 active,
                // sections 4 to 7 are hidden and id 4 gives "clicked 7".
                menus.choose (count - shown);
                EXPECT_EQ (calls.back(), "clicked " + std::to_string (strip.getHiddenSections().back()));
            }
        }
}

TEST_F (SectionStripFixture, HitsAndInsertIndicesFollowTheTabs)
{
    loadSong (8, 6); // tabs 0 1 2 3 6, the more button at 640, the add button at 688
    // At 720 pixels the strip has room for five tabs beside both buttons, which need 714, but not
    // for a sixth tab.
    strip.setSize (720, 30);
    struct HitCase
    {
        int x, hit;
    };
    // getTabAt returns the section under the point, not the tab's place: x 512 lies in the fifth
    // tab, which shows section 6. -1 means nothing is there (the 4-pixel gap from 124 to 127, or
    // past 713). -3 means the more button and -2 the add button.
    const HitCase hits[]
        = { { 0, 0 }, { 123, 0 }, { 125, -1 }, { 128, 1 }, { 512, 6 }, { 640, -3 }, { 683, -3 }, { 688, -2 }, { 713, -2 }, { 715, -1 } };
    for (const auto& h : hits)
        EXPECT_EQ (strip.getTabAt ({ h.x, 10 }), h.hit) << h.x;
    // A point above the strip, or at y 30 (one past its 30-pixel height), hits nothing.
    EXPECT_EQ (strip.getTabAt ({ 10, -1 }), -1);
    EXPECT_EQ (strip.getTabAt ({ 10, 30 }), -1);

    struct InsertCase
    {
        float x;
        int index;
    };
    // Insert indices switch at tab centres. Left of a centre inserts before the section that tab
    // shows: 61 gives 0 and 62 gives 1. 573, just left of centre 574 of the tab showing section 6,
    // gives 6. Anything past the last centre gives 7, one past section 6.
    const InsertCase inserts[] = { { 0, 0 }, { 61, 0 }, { 62, 1 }, { 189, 1 }, { 190, 2 }, { 573, 6 }, { 574, 7 }, { 700, 7 } };
    for (const auto& i : inserts)
        EXPECT_EQ (strip.getInsertIndexAt (i.x), i.index) << i.x;
}

TEST_F (SectionStripFixture, DropTargetsForAChainEntryDraggedOverTheStrip)
{
    // At the fixture's 684 pixels, seven sections show tabs for sections 0 to 3. The cases below
    // place the more button from 512 and the add button from 560.
    loadSong (7, 0);
    // getDropTargetAt takes screen coordinates, so each strip-local point is converted first.
    const auto screen = [this] (int x, int y) { return strip.localPointToGlobal (juce::Point<int> (x, y)); };
    struct DropCase
    {
        const char* name;
        juce::Point<int> at;
        SectionDropTarget target;
    };
    // Each target lists kind, section index and insert index. Kind 1 (a tab) carries its section,
    // kind 2 carries a place to insert, and kind 0 means no target. The add button inserts at 7,
    // after the last section. Right of it inserts at 4, after the last shown tab. The more button
    // takes nothing.
    const DropCase cases[] = {
        { "a tab", screen (200, 10), { 1, 1, -1 } },
        { "the more button", screen (530, 10), { 0, -1, -1 } },
        { "the add button", screen (570, 10), { 2, -1, 7 } },
        { "the gap between tabs", screen (126, 10), { 2, -1, 1 } },
        { "right of the add button", screen (600, 10), { 2, -1, 4 } },
        { "above the strip", screen (200, -1), { 0, -1, -1 } },
        { "past its right edge", screen (684, 10), { 0, -1, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = strip.getDropTargetAt (c.at);
        EXPECT_EQ (target.kind, c.target.kind);
        EXPECT_EQ (target.sectionIndex, c.target.sectionIndex);
        EXPECT_EQ (target.insertIndex, c.target.insertIndex);
    }
}

TEST_F (SectionStripFixture, APressIsAClickUntilItMovesFivePixelsThenItMovesTheSection)
{
    // Four sections fit without a more button, so the tabs centre at 62, 190, 318 and 446.
    loadSong (4, 0);
    {
        // The press alone already marks the tab as hovered.
        DravoTest::MouseGesture press (canvas, tabCentre (1));
        EXPECT_EQ (strip.hoveredTab, 1);
        // A 4-pixel move stays under the drag threshold, so the press still counts as a click.
        press.dragTo (tabCentre (1) + juce::Point<float> (4.0f, 0.0f));
        EXPECT_FALSE (strip.dragging);
    }
    // The click is logged only once the gesture has ended with its scope.
    EXPECT_EQ (calls, (Calls { "clicked 1" }));

    calls.clear();
    {
        DravoTest::MouseGesture press (canvas, tabCentre (1));
        // Five pixels is the point where a press becomes a drag.
        press.dragTo (tabCentre (1) + juce::Point<float> (5.0f, 0.0f));
        EXPECT_TRUE (strip.dragging);
        EXPECT_TRUE (calls.empty()) << "no callback while dragging";
        // x 480 lies past the last centre, 446, so the insert index is 4, one past section 3. The
        // strip reports that index unchanged, as "moved 1 to 4".
        press.dragTo (onCanvas (480.0f));
        EXPECT_EQ (strip.dragInsertIndex, 4);
    }
    EXPECT_EQ (calls, (Calls { "moved 1 to 4" }));
    // Ending the drag resets the source section to -1.
    EXPECT_EQ (strip.dragSourceSection, -1);

    calls.clear();
    // With four tabs and no more button the add button starts at 512, so x 600 lies on empty strip
    // beyond it.
    DravoTest::click (canvas, onCanvas (strip.getAddButtonArea().getCentreX()), DravoTest::rightButton());
    DravoTest::click (canvas, onCanvas (600.0f));
    EXPECT_TRUE (calls.empty()) << "a right press on the add button and a press beside it do nothing";
}

TEST_F (SectionStripFixture, TheSectionMenuRenamesDuplicatesRepeatsClearsAndDeletes)
{
    // With a single section, Delete shows as disabled ("[off]"); the three-section songs below
    // enable it.
    loadSong (1, 0);
    DravoTest::click (canvas, tabCentre (0), DravoTest::rightButton());
    ASSERT_EQ (menus.shown.size(), 1u);
    // Repeat ids are 100 plus the count, 101 to 108, and the section's current count is ticked.
    EXPECT_EQ (DravoTest::menuLines (menus.shown[0].menu),
               (Calls { "1 Rename", "2 Duplicate", "> Repeat", "  101 " + times (1) + " [x]", "  102 " + times (2), "  103 " + times (3),
                        "  104 " + times (4), "  105 " + times (5), "  106 " + times (6), "  107 " + times (7), "  108 " + times (8), "---",
                        "3 Clear / Choose One Pattern", "4 Delete Section [off]" }));
    // The menu is aimed at the clicked tab's rectangle in screen coordinates; tab 0 spans 0 to
    // 123.
    EXPECT_EQ (menus.shown[0].options.getTargetScreenArea(), strip.localAreaToGlobal (juce::Rectangle<int> (0, 0, 124, 30)));

    struct ChoiceCase
    {
        int id;
        Calls calls;
    };
    // Ids 1 to 4 rename, duplicate, clear and delete section 2. 105 and 101 choose repeat counts 5
    // and 1. 103 is section 2's current count of 3 and logs nothing. 0, a dismissed menu, also
    // logs nothing.
    const ChoiceCase cases[] = { { 1, { "rename 2" } }, { 2, { "duplicate 2" } },   { 3, { "clear 2" } },       { 4, { "delete 2" } },
                                 { 103, {} },           { 105, { "repeat 2 x5" } }, { 101, { "repeat 2 x1" } }, { 0, {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        SongMode::SectionedProject song;
        for (int i = 0; i < 3; ++i)
            song.sections.push_back (DravoTest::sectionWith ("S", { DravoTest::patternWith ("P", {}) }, i == 2 ? 3 : 1));
        model().setSectionedProject (song);
        strip.setProject (model().getSectionedProject());
        calls.clear();
        DravoTest::click (canvas, tabCentre (2), DravoTest::rightButton());
        EXPECT_EQ (DravoTest::menuLines (menus.shown.back().menu).back(), "4 Delete Section");
        EXPECT_EQ (DravoTest::menuLines (menus.shown.back().menu)[5], "  103 " + times (3) + " [x]");
        menus.choose (c.id);
        EXPECT_EQ (calls, c.calls);
    }

    // A result after the strip is gone does nothing.
    auto lonely = std::make_unique<SectionStripComponent>();
    lonely->setSize (684, 30);
    lonely->setProject (model().getSectionedProject());
    int renamed = 0;
    lonely->onRenameSection = [&] (int) { ++renamed; };
    // The helper takes ownership of the strip and delivers choice 1 at (60, 15), inside tab 0,
    // once the strip is gone. The rename callback must stay unrun.
    EXPECT_TRUE (DravoTest::chooseAfterTheViewIsGone (std::move (lonely), { 60.0f, 15.0f }, 1));
    EXPECT_EQ (renamed, 0);
}

TEST_F (SectionStripFixture, TheMoreMenuListsTheHiddenSectionsWithTheActiveOneTicked)
{
    // With 8 sections and section 6 active, the 684-pixel strip shows tabs for sections 0, 1, 2
    // and 6. Sections 3, 4, 5 and 7 are listed by name, "Part n" being section n-1.
    loadSong (8, 6);
    // A right press on the more button opens the same menu as a left press.
    DravoTest::click (canvas, onCanvas ((float) strip.getMoreButtonArea().getCentreX()), DravoTest::rightButton());
    ASSERT_EQ (menus.shown.size(), 1u);
    EXPECT_EQ (DravoTest::menuLines (menus.shown[0].menu), (Calls { "1 Part 4", "2 Part 5", "3 Part 6", "4 Part 8" }));
    EXPECT_EQ (menus.shown[0].options.getTargetScreenArea(), strip.localAreaToGlobal (strip.getMoreButtonArea()));
    // Id 2 is the second hidden section, section 4. Id 5 lies beyond the four entries and 0 is a
    // dismissal, so only one click is logged.
    menus.choose (2);
    menus.choose (5);
    menus.choose (0);
    EXPECT_EQ (calls, (Calls { "clicked 4" }));

    // The active section hidden: a strip with room for one tab lists it ticked.
    strip.setSize (200, 30);
    // Three sections with section 2 active. At 200 pixels only section 0 keeps a tab, so both
    // others sit behind more and the active one is ticked there.
    loadSong (3, 2);
    DravoTest::click (canvas, onCanvas ((float) strip.getMoreButtonArea().getCentreX()));
    EXPECT_EQ (DravoTest::menuLines (menus.shown.back().menu), (Calls { "1 Part 2", "2 Part 3 [x]" }));
}

// One hover-text case: the section's repeat count, each pattern's repeat count and the expected
// hint.
struct HintCase
{
    const char* name;
    int sectionRepeat;
    std::vector<int> patternRepeats;
    const char* hint;
};

TEST_F (SectionStripFixture, HoverHintsCountBarsAndPatterns)
{
    // Bars are the section's repeat count times the sum of its patterns' repeat counts, as in 2 ×
    // (1 + 3) = 8 and 8 × (8 + 8) = 128. An empty chain still counts one bar, and the pattern
    // count is the chain's length.
    const HintCase cases[] = {
        { "repeats multiply", 2, { 1, 3 }, "Section: Chorus | 8 bars | 2 patterns" },
        { "one bar, one pattern", 1, { 1 }, "Section: Chorus | 1 bar | 1 pattern" },
        { "an empty chain still lasts a bar", 1, {}, "Section: Chorus | 1 bar | 0 patterns" },
        { "the longest section", 8, { 8, 8 }, "Section: Chorus | 128 bars | 2 patterns" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Dravo::PatternData> patterns;
        for (const int r : c.patternRepeats)
            patterns.push_back (DravoTest::patternWith ("P", {}, r));
        SongMode::SectionedProject song;
        song.sections.push_back (DravoTest::sectionWith ("Chorus", patterns, c.sectionRepeat));
        strip.setProject (song); // the strip takes a song as it is; the model would not keep an empty chain
        DravoTest::hover (canvas, tabCentre (0));
        EXPECT_EQ (strip.getHoverText(), juce::String (c.hint));
        EXPECT_EQ (strip.getTooltip(), juce::String (c.hint));
        // Tabs show a pointing hand, while the add button keeps the normal cursor.
        EXPECT_TRUE (strip.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    loadSong (7, 0);
    DravoTest::hover (canvas, onCanvas ((float) strip.getAddButtonArea().getCentreX()));
    EXPECT_EQ (strip.getHoverText(), "Add section");
    EXPECT_TRUE (strip.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    DravoTest::hover (canvas, onCanvas ((float) strip.getMoreButtonArea().getCentreX()));
    EXPECT_EQ (strip.getHoverText(), "More sections");
    // clearHover empties the hint as well as the hover state.
    strip.clearHover();
    EXPECT_EQ (strip.getHoverText(), "");
}

TEST_F (SectionStripFixture, AFreshSongKeepsAValidPlayingMarkAndDropsGestureState)
{
    // The strip first gets a playing mark, an active mark, a drop target, a hover and a drag in
    // progress. A new song then replaces it mid-gesture.
    loadSong (4, 0);
    strip.setPlaybackPosition (3, 0.5f);
    strip.setActiveSection (2);
    strip.setDropTarget ({ SectionDropTarget::sectionTab, 1, -1 });
    DravoTest::hover (canvas, tabCentre (1));
    DravoTest::MouseGesture press (canvas, tabCentre (1));
    press.dragTo (tabCentre (2));
    ASSERT_TRUE (strip.dragging);

    // Reloading four sections keeps playing mark 3 and active mark 2, which still name existing
    // sections; the song's own active index 1 does not replace them. Hover, drag and drop target
    // all reset.
    loadSong (4, 1);
    EXPECT_EQ (strip.playingSection, 3);
    EXPECT_EQ (strip.activeSection, 2);
    EXPECT_EQ (strip.hoveredTab, -1);
    EXPECT_FALSE (strip.dragging);
    EXPECT_EQ (strip.dragSourceSection, -1);
    EXPECT_EQ (strip.dropTarget, SectionDropTarget {});
    // Releasing the old gesture after the reload must not report a move.
    press.release();
    EXPECT_TRUE (calls.empty()) << "the drag the song replaced ends without a move";

    // With two sections, marks 3 and 2 fall out of range and both reset to -1.
    loadSong (2, 0);
    EXPECT_EQ (strip.playingSection, -1) << "section 3 is gone";
    EXPECT_EQ (strip.activeSection, -1);

    struct MarkCase
    {
        int index, stored;
    };
    // setActiveSection stores an index only within 0 to 1 for this two-section song; anything
    // else, negatives included, is stored as -1.
    for (const auto& c : { MarkCase { 1, 1 }, MarkCase { 2, -1 }, MarkCase { -4, -1 }, MarkCase { 0, 0 } })
    {
        strip.setActiveSection (c.index);
        EXPECT_EQ (strip.activeSection, c.stored) << c.index;
    }
}

TEST_F (SectionStripFixture, ATabDragShowsTheFadedSourceTheMarkerAndTheFloatingTab)
{
    // Five sections fit at 684 pixels, so the tabs centre at 62, 190, 318, 446 and 574. Dragging
    // tab 0 to 330, past centre 318, inserts before section 3.
    loadSong (5, 1);
    strip.setPlaybackPosition (0, 0.7f);
    DravoTest::MouseGesture press (canvas, tabCentre (0));
    press.dragTo (onCanvas (330.0f));
    ASSERT_EQ (strip.dragInsertIndex, 3);
    // Pictures at 50, 100 and 200 percent are written with the percentage at the end of their
    // names.
    for (const float scale : { 0.5f, 1.0f, 2.0f })
        DravoTest::writePicture (DravoTest::pictureOf (strip, scale),
                                 "section-strip-drag-" + juce::String (juce::roundToInt (scale * 100)));

    const auto picture = DravoTest::pictureOf (strip, 1.0f);
    // x 382 falls in the 4-pixel gap between tab 2 (256 to 379) and tab 3 (from 384), where the
    // insertion bar is drawn.
    const auto bar = DravoTest::colourAt (picture, { 128 * 3 - 2, 15 });
    EXPECT_GT (bar.getBlue(), 200) << "the lavender insertion bar left of tab 3: " << bar.toDisplayString (false);
    // The source tab at x 100 must be darker, by more than 0.03 brightness, than tab 2 at 356,
    // which the drag leaves alone.
    EXPECT_LT (DravoTest::colourAt (picture, { 100, 5 }).getBrightness(),
               DravoTest::colourAt (picture, { 128 * 2 + 100, 5 }).getBrightness() - 0.03f)
        << "the source tab fades";
    press.release();
    EXPECT_EQ (calls, (Calls { "moved 0 to 3" }));
}

TEST_F (SectionStripFixture, ATabsMenuOpensAtThatTabsVisiblePlaceWhenSectionsAreHidden)
{
    // 8 sections with the 6th active: the tabs show sections 0, 1, 2 and 5, the rest sit behind "More".
    loadSong (8, 5);
    // Asserting the layout first settles which section the tab in place 3 shows: section 5.
    ASSERT_EQ (strip.computeTabLayout().visibleSections, (std::vector<int> { 0, 1, 2, 5 }));
    DravoTest::click (canvas, tabCentre (3), DravoTest::rightButton());
    ASSERT_EQ (menus.shown.size(), 1u);
    // The menu is aimed at visible place 3, x 384 to 507, not at where section 5 would sit if
    // every section had a tab.
    EXPECT_EQ (menus.shown[0].options.getTargetScreenArea(), strip.localAreaToGlobal (juce::Rectangle<int> (384, 0, 124, 30)));
    menus.choose (1);
    // Choice 1 renames the section the clicked tab shows, not the section in that place by index.
    EXPECT_EQ (calls, (Calls { "rename 5" }));
}
