// The song row's presses, drags, menus and repeat buttons, driven at canvas points, checked in the
// calls the window gets and in the live model the window's answers write.
#include "tests/views/SongRowFixture.h"

using DravoTest::SongRowFixture;
using Calls = std::vector<std::string>;

TEST_F (SongRowFixture, SlotsAddSlotAndRepeatButtonsSitOnTheirPitch)
{
    // With three entries the slots sit 128 px apart, each 124 px wide and 30 px tall, and the add
    // slot follows the last entry.
    loadChain ("ABC");
    struct HitCase
    {
        int x, y, slot;
    };
    // Each case is a row point and the slot it hits, or -1 for none. x 123 is the last column of
    // slot 0 and x 124 to 127 is the gap before slot 1. y -1 and y 30 fall outside the 30 px
    // height. The add slot at index 3 answers only from x 384 to 409, so it is narrower than an
    // entry slot.
    const HitCase hits[] = { { 0, 15, 0 },   { 123, 15, 0 }, { 124, 15, -1 }, { 127, 15, -1 }, { 128, 0, 1 },  { 300, 29, 2 },
                             { 384, 15, 3 }, { 409, 15, 3 }, { 410, 15, -1 }, { 200, -1, -1 }, { 200, 30, -1 } };
    for (const auto& h : hits)
        EXPECT_EQ (row.getSlotAt ({ h.x, h.y }), h.slot) << h.x << ", " << h.y;

    // There is one repeat button per entry, each 24 px square, 3 px from the top and 99 px into
    // its slot, so slot 2's button spans x 355 to 378.
    ASSERT_EQ (row.repeatButtons.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (row.repeatButtons[i]->getBounds(), juce::Rectangle<int> (128 * i + 99, 3, 24, 24));

    // Sixteen entries fill the chain, so x 2053, just past slot 15, hits nothing, while x 1925 is
    // still inside slot 15.
    loadChain ("ABCDEFGHIJKLMNOP");
    EXPECT_EQ (row.getSlotAt ({ 128 * 16 + 5, 15 }), -1) << "a full chain has no add slot";
    EXPECT_EQ (row.getSlotAt ({ 128 * 15 + 5, 15 }), 15);
}

TEST_F (SongRowFixture, TheRowGrowsInWholeSlotsInsideItsViewport)
{
    struct SizeCase
    {
        const char* chain;
        int width;
    };
    // The widths match the larger of the 802 px viewport width and 128 per entry plus 34. Six
    // entries give 768 + 34 = 802 and seven give 930. Sixteen give 2082 even though a full chain
    // shows no add slot.
    const SizeCase cases[] = { { "", 802 }, { "ABCDEF", 802 }, { "ABCDEFG", 930 }, { "ABCDEFGHIJKLMNOP", 2082 } };
    for (const auto& c : cases)
    {
        loadChain (c.chain);
        EXPECT_EQ (row.getWidth(), c.width) << c.chain;
        // The 30 px height matches the 36 px viewport less its 6 px horizontal scroll bar.
        EXPECT_EQ (row.getHeight(), 30);
        EXPECT_EQ (row.getPosition(), juce::Point<int>());
    }
}

TEST_F (SongRowFixture, APressIsAClickUntilItMovesFivePixels)
{
    loadChain ("ABC");
    {
        // The gesture presses when it is built and releases when its scope ends, so the click
        // callback only shows up after the block closes.
        DravoTest::MouseGesture press (canvas, slotCentre (1));
        EXPECT_EQ (row.selectedSlot, 1) << "the press selects";
        EXPECT_TRUE (calls.empty()) << "no callback on the press";
        // A 4 px move stays below the drag threshold, so the release still counts as a click on
        // slot 1.
        press.dragTo (slotCentre (1) + juce::Point<float> (4.0f, 0.0f));
        EXPECT_FALSE (row.dragging);
    }
    EXPECT_EQ (calls, (Calls { "clicked 1" }));

    calls.clear();
    {
        DravoTest::MouseGesture press (canvas, slotCentre (1));
        press.dragTo (slotCentre (1) + juce::Point<float> (3.0f, 4.0f));
        EXPECT_TRUE (row.dragging) << "a rounded distance of 5 px starts the drag";
    }
    // The window declines the drop, since dropsHandled is false, and the entry lands where it
    // already was, so only the three drag callbacks are logged and no edit runs.
    EXPECT_EQ (calls, (Calls { "drag moved 1", "dropped 1", "drag ended" })) << "dropped next to itself: no edit";
    EXPECT_EQ (chainNames(), "ABC");
    EXPECT_EQ (row.dragSourceSlot, -1);
    EXPECT_FALSE (row.dragging);
}

// One reorder: the slot pressed, the row x where the drag ends, the chain expected afterwards, the
// calls logged, and where the selected and playing marks end up.
struct ReorderCase
{
    const char* name;
    int source;
    float dropX; // row x of the last drag event
    const char* chain;
    Calls calls;
    int selected, playing;
};

TEST_F (SongRowFixture, DraggingAnEntryReordersTheChainAndTheMarksFollow)
{
    // A drop that changes the order logs the drag and then the before-edit and edited pair, whose
    // answer writes the row's chain into the model. A drop that keeps the order stops after the
    // drag callbacks.
    const Calls moved { "drag moved 0", "dropped 0", "drag ended", "before edit", "edited" };
    const Calls kept { "drag moved 0", "dropped 0", "drag ended" };
    // Every case drags A from slot 0 while C plays. A drop at x 400, past C, puts A last, so the
    // selection goes with A to 2 and playing moves with C to 1. A drop at x 300, inside C's slot,
    // puts A before C. At x 20 and x 150 A keeps its place.
    const ReorderCase cases[] = {
        { "first to the end", 0, 400.0f, "BCA", moved, 2, 1 },
        { "first before the last", 0, 300.0f, "BAC", moved, 1, 2 },
        { "onto its own place", 0, 20.0f, "ABC", kept, 0, 2 },
        { "just right of itself", 0, 150.0f, "ABC", kept, 0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadChain ("ABC");
        row.setPlaybackPosition (2, 0.5f);
        {
            // The press selects the source slot, which is why the expected selection follows A.
            DravoTest::MouseGesture press (canvas, slotCentre (c.source));
            press.dragTo (onCanvas (c.dropX));
        }
        EXPECT_EQ (chainNames(), c.chain);
        EXPECT_EQ (modelChainNames(), c.chain) << "the window stored the row's chain";
        EXPECT_EQ (calls, c.calls);
        EXPECT_EQ (row.selectedSlot, c.selected);
        EXPECT_EQ (row.playingSlot, c.playing);
    }

    // A selected B and a playing C follow A's move to the end.
    loadChain ("ABC");
    row.setPlaybackPosition (2, 0.5f);
    {
        DravoTest::MouseGesture press (canvas, slotCentre (0));
        press.dragTo (onCanvas (400.0f));
        // The selection changes to B before the release, and B's move from 1 to 0 shows the marks
        // are remapped from whatever they are at the drop.
        row.selectedSlot = 1;
    }
    EXPECT_EQ (chainNames(), "BCA");
    EXPECT_EQ (row.selectedSlot, 0);
    EXPECT_EQ (row.playingSlot, 1);
}

TEST_F (SongRowFixture, ADropTheWindowTakesLeavesTheChainAlone)
{
    loadChain ("ABC");
    // With the window taking the drop, the row must not reorder, even though the drag passed over
    // a reorder position at x 400.
    dropsHandled = true;
    {
        DravoTest::MouseGesture press (canvas, slotCentre (0));
        press.dragTo (onCanvas (400.0f));
        press.dragTo (onCanvas (400.0f, -30.0f)); // up over the section strip
    }
    EXPECT_EQ (chainNames(), "ABC");
    EXPECT_EQ (calls, (Calls { "drag moved 0", "drag moved 0", "dropped 0", "drag ended" }));
    // The window gets the row's last drag point in screen coordinates, even when that point is
    // above the row at y -30.
    EXPECT_EQ (lastDropScreenPosition, row.localPointToGlobal (juce::Point<int> (400, -30)));
}

TEST_F (SongRowFixture, TheAddSlotTakesOnlyALeftPress)
{
    loadChain ("AB");
    // With two entries the add slot starts at x 256, and a left click there calls only the add
    // callback.
    DravoTest::click (canvas, onCanvas (256 + 10));
    EXPECT_EQ (calls, (Calls { "add pattern" }));

    calls.clear();
    DravoTest::click (canvas, onCanvas (256 + 10), DravoTest::rightButton());
    EXPECT_TRUE (calls.empty());
    EXPECT_TRUE (menus.shown.empty()) << "no menu on the add slot";

    // x 300 lies past anything an empty chain draws, so a right press there opens nothing.
    loadChain ("");
    DravoTest::click (canvas, onCanvas (300), DravoTest::rightButton());
    EXPECT_TRUE (menus.shown.empty()) << "no menu on the empty area of an empty chain";
}

TEST_F (SongRowFixture, TheSlotMenuListsItsItemsAndTargetsTheSlot)
{
    loadChain ("ABC");
    // Each menu line is an item's id and text, a separator is "---", and a disabled item ends in
    // "[off]".
    DravoTest::click (canvas, slotCentre (1), DravoTest::rightButton());
    ASSERT_EQ (menus.shown.size(), 1u);
    EXPECT_EQ (DravoTest::menuLines (menus.shown[0].menu),
               (Calls { "1 Replace", "---", "2 Rename", "3 Save Pattern", "4 Copy", "5 Delete", "---", "6 Delete All" }));
    EXPECT_EQ (menus.shown[0].options.getTargetComponent(), &row);
    // The menu is anchored on slot 1's whole cell, x 128 to 251 over the 30 px height, in screen
    // coordinates.
    EXPECT_EQ (menus.shown[0].options.getTargetScreenArea(), row.localAreaToGlobal (juce::Rectangle<int> (128, 0, 124, 30)));
    EXPECT_EQ (row.selectedSlot, -1) << "a right press does not select";

    loadChain ("ABCDEFGHIJKLMNOP");
    DravoTest::click (canvas, slotCentre (3), DravoTest::rightButton());
    EXPECT_EQ (DravoTest::menuLines (menus.shown.back().menu)[4], "4 Copy [off]") << "a full chain cannot grow";

    loadChain ("AB");
    // x 500 is past both slots and the add slot, so the menu offers only Delete All and is
    // anchored on a 1 px area at the press point.
    DravoTest::click (canvas, onCanvas (500, 10), DravoTest::rightButton());
    EXPECT_EQ (DravoTest::menuLines (menus.shown.back().menu), (Calls { "1 Delete All" }));
    EXPECT_EQ (menus.shown.back().options.getTargetScreenArea(), row.localAreaToGlobal (juce::Rectangle<int> (500, 10, 1, 1)));
    menus.choose (1);
    EXPECT_EQ (calls, (Calls { "delete all" }));
}

struct MenuChoiceCase
{
    const char* name;
    int slot, id;
    const char* chain;
    Calls calls;
    int selected;
};

TEST_F (SongRowFixture, SlotMenuChoicesReachTheWindowOrEditTheChain)
{
    // Each case right-clicks a slot with C selected and picks a menu id, where id 0 is the
    // dismissed menu. Replace, Rename, Save Pattern and Delete All are passed on to the window.
    // Copy and Delete edit the chain in the row and run the before-edit and edited pair. Deleting
    // B moves the selection from 2 to 1 along with C, and deleting C clears it.
    const MenuChoiceCase cases[] = {
        { "Replace", 1, 1, "ABC", { "replace 1" }, 2 },
        { "Rename", 1, 2, "ABC", { "rename 1" }, 2 },
        { "Save Pattern", 2, 3, "ABC", { "save 2" }, 2 },
        { "Copy puts the copy right after", 1, 4, "ABBC", { "before edit", "edited" }, 2 },
        { "Delete", 1, 5, "AC", { "before edit", "edited" }, 1 },
        { "Delete the selected entry", 2, 5, "AB", { "before edit", "edited" }, -1 },
        { "Delete All", 0, 6, "ABC", { "delete all" }, 2 },
        { "dismissed", 0, 0, "ABC", {}, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadChain ("ABC");
        row.setSelectedSlot (2);
        DravoTest::click (canvas, slotCentre (c.slot), DravoTest::rightButton());
        menus.choose (c.id);
        EXPECT_EQ (chainNames(), c.chain);
        EXPECT_EQ (modelChainNames(), c.chain);
        EXPECT_EQ (calls, c.calls);
        EXPECT_EQ (row.selectedSlot, c.selected);
        // The number of repeat buttons tracks the chain length after every choice.
        EXPECT_EQ (row.repeatButtons.size(), (int) std::string (c.chain).size());
    }
}

TEST_F (SongRowFixture, CopyAndDeleteMoveThePlayingAndHoveredMarksWithTheirEntries)
{
    struct MarkCase
    {
        const char* name;
        int slot, id, playing, hovered, playingAfter, hoveredAfter;
    };
    // Copying slot 0 shifts a playing C from 2 to 3 and a hovered B from 1 to 2, while a copy at
    // slot 2 leaves earlier marks alone. Deleting the playing entry sets playing to -1, and
    // deleting the hovered one gives noHover. Deleting slot 0 moves both marks down one.
    const MarkCase cases[] = {
        { "a copy before both", 0, 4, 2, 1, 3, 2 },           { "a copy after both", 2, 4, 1, 0, 1, 0 },
        { "the playing entry deleted", 1, 5, 1, 2, -1, 1 },   { "the hovered entry deleted", 1, 5, 2, 1, 1, SongRowComponent::noHover },
        { "an entry before both deleted", 0, 5, 2, 1, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadChain ("ABC");
        DravoTest::click (canvas, slotCentre (c.slot), DravoTest::rightButton());
        // The marks are set after the menu opens, so the edit is applied to the marks the row
        // holds when the choice arrives.
        row.setPlaybackPosition (c.playing, 0.5f);
        row.hoveredSlot = c.hovered;
        menus.choose (c.id);
        EXPECT_EQ (row.playingSlot, c.playingAfter);
        EXPECT_EQ (row.hoveredSlot, c.hoveredAfter);
    }
}

TEST_F (SongRowFixture, LateMenuResultsChangeNothingTheyNoLongerFit)
{
    // Copy chosen after the chain filled up elsewhere.
    loadChain ("ABC");
    DravoTest::click (canvas, slotCentre (0), DravoTest::rightButton());
    // The chain becomes 16 entries while the menu is still open, so the Copy chosen next has no
    // room.
    row.setChain (SongMode::SongChain { std::vector<Dravo::PatternData> (16, DravoTest::patternWith ("Z", {})) });
    calls.clear();
    // The late Copy neither grows the chain past 16 nor runs the edit callbacks.
    menus.choose (4);
    EXPECT_EQ (row.getNumEntries(), 16);
    EXPECT_TRUE (calls.empty());

    // Delete chosen after the entry went away.
    loadChain ("ABC");
    DravoTest::click (canvas, slotCentre (2), DravoTest::rightButton());
    // A one-entry chain has no slot 2, so the late Delete leaves A in place and logs nothing.
    loadChain ("A");
    menus.choose (5);
    EXPECT_EQ (chainNames(), "A");
    EXPECT_TRUE (calls.empty());

    // Any result after the row is gone.
    auto lonely = std::make_unique<SongRowComponent>();
    lonely->setSize (400, 30);
    lonely->setChain (model().getActiveSectionPatterns());
    bool renamed = false;
    lonely->onRenameSlot = [&] (int) { renamed = true; };
    // This row belongs only to the helper, which gets a press point in slot 0 and Rename's id 2.
    // The flag shows the rename never reached the callback.
    EXPECT_TRUE (DravoTest::chooseAfterTheViewIsGone (std::move (lonely), { 50.0f, 15.0f }, 2));
    EXPECT_FALSE (renamed);
}

TEST_F (SongRowFixture, ARepeatButtonChoosesTheEntrysPasses)
{
    // B plays 3 passes, while A and C keep 1.
    loadChain ("ABC", { 1, 3, 1 });
    auto& button = *row.repeatButtons[1];
    // The button shows the count after a sign, the title names the entry and its total passes, and
    // the tooltip gives the 1 to 8 range.
    EXPECT_EQ (button.getButtonText(),
               juce::String (juce::CharPointer_UTF8 ("\xc3\x97"
                                                     "3")));
    EXPECT_EQ (button.getTitle(), "B: 3 total passes");
    EXPECT_EQ (button.getTooltip(),
               juce::String (juce::CharPointer_UTF8 ("B: play 3 times in total. Click to choose 1\xe2\x80\x93"
                                                     "8 passes.")));

    // A click at the button's centre opens the repeat menu, anchored on the button rather than the
    // row.
    DravoTest::click (canvas, canvas.getLocalPoint (&button, juce::Point<float> (12.0f, 12.0f)));
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto times
        = [] (int n) { return std::to_string (n) + " " + std::string (juce::CharPointer_UTF8 ("\xc3\x97")) + std::to_string (n); };
    // After a Repeat line come ids 1 to 8, each id equal to its pass count, with the current count
    // of 3 ticked.
    EXPECT_EQ (DravoTest::menuLines (menus.shown[0].menu),
               (Calls { "# Repeat", times (1), times (2), times (3) + " [x]", times (4), times (5), times (6), times (7), times (8) }));
    EXPECT_EQ (menus.shown[0].options.getTargetComponent(), &button);
    EXPECT_EQ (menus.shown[0].options.getMinimumWidth(), 80);
    EXPECT_EQ (menus.shown[0].options.getStandardItemHeight(), 24);
    EXPECT_EQ (calls, Calls {}) << "the click alone edits nothing";

    // Choosing the ticked count runs no edit callback.
    menus.choose (3);
    EXPECT_TRUE (calls.empty()) << "the current count changes nothing";

    // A new count runs the before-edit and edited pair. The window's answer then writes 5 into B's
    // entry in the model, and the same button shows it.
    menus.choose (5);
    EXPECT_EQ (calls, (Calls { "before edit", "edited" }));
    EXPECT_EQ (model().getActiveSectionPatterns().patterns[1].repeatCount, 5);
    EXPECT_EQ (row.repeatButtons[1]->count, 5);
    EXPECT_EQ (row.repeatButtons[1]->getTitle(), "B: 5 total passes");
}

TEST_F (SongRowFixture, ARepeatChoiceSurvivesTheWindowRebuildingTheRow)
{
    // The window's commit may hand the row a shorter chain before the edit: the button that asked
    // is gone by then, and the edit must not land on another entry.
    loadChain ("ABC");
    // This before-edit answer cuts the chain to one entry, so slot 2 is gone by the time the row
    // would apply the choice.
    row.onBeforeChainEdit = [this] {
        log ("before edit");
        auto shorter = row.chain;
        shorter.patterns.resize (1);
        row.setChain (shorter);
    };
    DravoTest::click (canvas, canvas.getLocalPoint (row.repeatButtons[2], juce::Point<float> (12.0f, 12.0f)));
    // Choosing 4 for the removed entry stops after before-edit: edited never fires, and the
    // remaining A keeps its count of 1.
    menus.choose (4);
    EXPECT_EQ (calls, (Calls { "before edit" }));
    ASSERT_EQ (row.getNumEntries(), 1);
    EXPECT_EQ (row.chain.patterns[0].repeatCount, 1);
    EXPECT_EQ (row.repeatButtons.size(), 1);
}

TEST_F (SongRowFixture, HoverTextsNameTheEntryOrTheAddSlot)
{
    // Only the first pattern has a section, and the hover text puts it before the name.
    std::vector<Dravo::PatternData> patterns { DravoTest::patternWith ("Four on the Floor", {}), DravoTest::patternWith ("Bare", {}) };
    patterns[0].section = "House";
    SongMode::SectionedProject song;
    song.sections.push_back (DravoTest::sectionWith ("Verse", patterns));
    model().setSectionedProject (song);
    row.setChain (model().getActiveSectionPatterns());

    struct HoverCase
    {
        float x;
        const char* text;
        bool hand;
    };
    // x 50 and x 150 are over the two entries and get the hand cursor. x 260 is over the add slot,
    // which gets a text but the normal cursor. x 126 in the gap and x 600 past the end get no
    // text.
    const HoverCase cases[] = { { 50, "House - Four on the Floor", true },
                                { 150, "Bare", true },
                                { 260, "Add a pattern to this section's chain", false },
                                { 126, "", false },
                                { 600, "", false } };
    for (const auto& c : cases)
    {
        DravoTest::hover (canvas, onCanvas (c.x));
        EXPECT_EQ (row.getHoverText(), juce::String (c.text)) << c.x;
        EXPECT_EQ (row.getTooltip(), juce::String (c.text));
        EXPECT_EQ (row.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), c.hand) << c.x;
    }
    row.clearHover();
    EXPECT_EQ (row.hoveredSlot, SongRowComponent::noHover);
    EXPECT_EQ (row.getHoverText(), "");
}

TEST_F (SongRowFixture, SelectingScrollsByWholeSlotsAndScrollingSnaps)
{
    // Twelve entries make the row much wider than the 300 px view set below.
    loadChain ("ABCDEFGHIJKL");
    viewport.setSize (300, viewportHeight);
    row.setChain (row.chain); // the row fits itself to the viewport's new width
    // Slot 5 spans x 640 to 763, so to show its right edge the view must start at 464 or later,
    // and the next multiple of 128 is 512.
    row.setSelectedSlot (5);
    EXPECT_EQ (viewport.getViewPositionX(), 512) << "the smallest multiple of 128 showing x 764";
    EXPECT_EQ (row.lastSnappedViewX, 512);
    // Slot 1 at x 128 lies left of a view starting at 512, so the view moves back to that slot's
    // left edge.
    row.setSelectedSlot (1);
    EXPECT_EQ (viewport.getViewPositionX(), 128);

    struct SnapCase
    {
        int from, scrolledTo, snapsTo;
    };
    // Each case starts snapped at 256 and then scrolls. A move right rounds up to a multiple of
    // 128: 296 and 330 go to 384, and 460 goes to 512. A move left rounds down: 216 goes to 128.
    // No move stays at 256.
    const SnapCase cases[] = { { 256, 296, 384 }, { 256, 216, 128 }, { 256, 256, 256 }, { 256, 330, 384 }, { 256, 460, 512 } };
    for (const auto& c : cases)
    {
        viewport.setViewPosition (c.from, 0);
        row.lastSnappedViewX = c.from;
        viewport.setViewPosition (c.scrolledTo, 0);
        EXPECT_TRUE (row.isTimerRunning()) << "a scroll arms the snap";
        row.timerCallback(); // what the timer does 150 ms later
        EXPECT_EQ (viewport.getViewPositionX(), c.snapsTo) << c.scrolledTo;
        EXPECT_EQ (row.lastSnappedViewX, c.snapsTo);
        EXPECT_FALSE (row.isTimerRunning());
    }
}

TEST_F (SongRowFixture, PlaybackPositionsOutsideTheChainShowNothing)
{
    loadChain ("ABC");
    // Slot 5 is past the three entries, so nothing plays, and the progress is clamped into 0 to 1:
    // 1.7 becomes 1 and -0.5 becomes 0.
    row.setPlaybackPosition (5, 1.7f);
    EXPECT_EQ (row.playingSlot, -1);
    EXPECT_EQ (row.playbackProgress, 1.0f);
    row.setPlaybackPosition (1, -0.5f);
    EXPECT_EQ (row.playingSlot, 1);
    EXPECT_EQ (row.playbackProgress, 0.0f);
}

TEST_F (SongRowFixture, WithoutAPresenterTheMenusOpenAsJuceMenusAndADismissalDoesNothing)
{
    loadChain ("ABC");
    // With no presenter, the row and, once rebuilt, its buttons open real JUCE popup menus.
    row.menuPresenter = nullptr;
    row.setChain (row.chain); // the buttons take the row's presenter when they are rebuilt
    calls.clear();

    // JUCE opens the menu window at once; asked before the message loop runs, since a menu also
    // closes itself when the display's real pointer does something.
    DravoTest::click (canvas, slotCentre (1), DravoTest::rightButton());
    // dismissAllActiveMenus returns true only if it closed a menu, which proves the right press
    // opened one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the slot menu was open";
    // Running the posted messages lets the dismissed menu deliver its result before the next menu
    // opens.
    DravoTest::handlePostedMessages (2);

    DravoTest::click (canvas, canvas.getLocalPoint (row.repeatButtons[0], juce::Point<float> (12.0f, 12.0f)));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the repeat menu was open";

    DravoTest::handlePostedMessages (2);
    // Both dismissals reach the row as no choice, so no callback fires and the chain is unchanged.
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (chainNames(), "ABC");
}
