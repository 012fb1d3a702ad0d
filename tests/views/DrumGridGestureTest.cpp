// The grid's mouse and wheel gestures, driven at cell positions, read back from the live model.
#include "tests/views/DrumGridFixture.h"

#include "views/DrumGridMarks.h"

using DravoTest::DrumGridFixture;
using Mods = juce::ModifierKeys;

namespace
{
// Raw modifier flags kept as plain ints, so that the cases can combine them with a button flag by
// `|` and hand them to `leftButton` or `rightButton` as `extra`.
constexpr int shift = Mods::shiftModifier, ctrl = Mods::ctrlModifier, alt = Mods::altModifier;

// Counts the hits a step plays: zero when its velocity is zero or less, otherwise the length of
// its sub-hit list but at least one. A plain 110 hit with an empty list gives 1, and one with
// three sub-hits gives 3.
int hitsOf (const Dravo::InstrumentRow& row, int column)
{
    return row.velocity[column] <= 0 ? 0 : std::max (1, (int) row.subHits[column].size());
}
} // namespace

// One row of the click table. Each case starts from its own freshly loaded baseline, so no case
// depends on the ones before it.
struct ClickCase
{
    const char* name;
    const char* row; // the baseline of row 1; the click lands on step 0
    int mods;
    int velocity; // step 0 afterwards
    // Whether the click makes the grid report a change. `loadPattern` zeroes `changes`, so the
    // expected count is exactly 1 or 0.
    bool notifies;
};

// Baseline letters as the cases use them: 'x' is a 110 hit, 'a' an accent written by Shift, and
// 'g' a calm hit written by Ctrl.
TEST_F (DrumGridFixture, OneClickWritesTheVelocityOfItsButtonAndModifiers)
{
    const int left = Mods::leftButtonModifier, right = Mods::rightButtonModifier, middle = Mods::middleButtonModifier;
    const ClickCase cases[] = {
        { "plain click on an empty step", "................", left, 110, true },
        { "Shift accents", "................", left | shift, 127, true },
        { "Ctrl writes a calm hit", "................", left | ctrl, 70, true },
        { "Shift wins over Ctrl", "................", left | shift | ctrl, 127, true },
        { "plain click on a 110 step keeps it and says nothing", "x...............", left, 110, false },
        { "plain click on an accent makes it 110", "a...............", left, 110, true },
        { "Ctrl on a calm hit writes it again", "g...............", left | ctrl, 70, true },
        { "the middle button paints like the left", "................", middle, 110, true },
        { "right click removes", "x...............", right, 0, true },
        { "right click on an empty step still reports", "................", right, 0, true },
        { "Ctrl + right on an unchanged step does nothing", "x...............", right | ctrl, 110, false },
        { "Alt + left on an empty step starts nothing", "................", left | alt, 0, false },
        { "Alt + left on a hit without a drag changes nothing", "x...............", left | alt, 110, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reloading resets both the live row and the baseline that Ctrl + right compares against.
        loadPattern ({ { 1, c.row } });
        click (1, 0, Mods (c.mods));
        EXPECT_EQ (row (1).velocity[0], c.velocity);
        EXPECT_EQ (changes, c.notifies ? 1 : 0);
        // A single click is a press followed by a release, so the grid's gesture state must be
        // back to unpressed after it.
        EXPECT_FALSE (grid.getGesture().pressed) << "every gesture ends with the release";
    }
}

// Three edits make three reports. The three reverts each change a step that differs from the
// baseline, so they report as well, giving 6 in all.
TEST_F (DrumGridFixture, CtrlRightClickRevertsAnEditedStepToTheBaseline)
{
    loadPattern ({ { 0, "a...x..........." } });
    click (0, 0, leftButton()); // 127 -> 110
    click (0, 2, leftButton()); // added
    click (0, 4, rightButton()); // removed
    ASSERT_EQ (changes, 3);

    for (const int column : { 0, 2, 4 })
        click (0, column, rightButton (ctrl));

    EXPECT_EQ (changes, 6);
    EXPECT_EQ (Dravo::formatInstrumentRow (row (0)), "a...x...........");
    // `addedSteps` is model state read directly, so it is read under the model's spin lock, as the
    // other direct accesses in these tests are.
    const juce::SpinLock::ScopedLockType scoped (model().lock);
    EXPECT_TRUE (model().addedSteps[0].empty());
}

// Row 0 starts with hits on every even step, so painting shows only on odd steps and erasing shows
// everywhere.
TEST_F (DrumGridFixture, DragsPaintEraseAndRevertAlongThePressedRowOnly)
{
    loadPattern ({ { 0, "x.x.x.x.x.x.x.x." }, { 1, "................" } });

    // Left drag from step 1 to step 6, wandering into row 1 on the way.
    press (cellCentre (0, 1), leftButton());
    dragTo (cellCentre (0, 3));
    dragTo (cellCentre (1, 4));
    dragTo (cellCentre (0, 6));
    release();
    // Steps 1 and 3 were visited and are painted. Step 5 stays empty: the pointer jumped from
    // column 4 in row 1 straight to column 6, and the wander through row 1 left that row
    // untouched.
    EXPECT_EQ (Dravo::formatInstrumentRow (row (0)), "xxxxx.x.x.x.x.x.");
    EXPECT_EQ (Dravo::formatInstrumentRow (row (1)), "................");
    EXPECT_EQ (changes, 1) << "one notice per gesture";

    // Right drag across the whole row clears every step it passes.
    press (cellCentre (0, 0), rightButton());
    // One drag event per column, so every step from 1 to 15 is passed over.
    for (int column = 1; column < 16; ++column)
        dragTo (cellCentre (0, column));
    release();
    EXPECT_EQ (Dravo::formatInstrumentRow (row (0)), "................");
    EXPECT_EQ (changes, 2);

    // Ctrl + right drag puts the visited steps back to the baseline, also when it starts on a step
    // that already matches it.
    press (cellCentre (0, 1), rightButton (ctrl));
    for (int column = 2; column < 8; ++column)
        dragTo (cellCentre (0, column));
    release();
    // Steps 1 to 7 were visited and are back to their baseline hits on 2, 4 and 6. Step 0 and
    // steps 8 onward were not visited and stay cleared.
    EXPECT_EQ (Dravo::formatInstrumentRow (row (0)), "..x.x.x.........");
    EXPECT_EQ (changes, 3);

    // Reverting steps that already match the baseline reports nothing.
    press (cellCentre (0, 1), rightButton (ctrl));
    for (int column = 2; column < 8; ++column)
        dragTo (cellCentre (0, column));
    release();
    EXPECT_EQ (changes, 3);
}

TEST_F (DrumGridFixture, TheLongestRowSetsTheColumnsAndShorterRowsIgnoreTheExtraOnes)
{
    loadPattern ({ { 0, "x..............." }, { 1, "x.......................x" } });
    // Row 1 has 25 characters, so the grid lays out 25 columns. `columnCount` must follow it, or
    // `cellCentre` would aim at the wrong cells.
    EXPECT_EQ (grid.getColumnCount(), 25);
    columnCount = 25;

    // Column 20 lies past the end of row 0's 16 steps, so the press finds a cell but no step to
    // write.
    click (0, 20, leftButton());
    EXPECT_EQ (row (0).velocity[20], 0) << "no hit beyond the row's end";
    EXPECT_EQ (row (0).stepCount, 16);
    EXPECT_EQ (changes, 1) << "the release still reports";

    click (1, 20, leftButton());
    EXPECT_EQ (row (1).velocity[20], 110);
}

TEST_F (DrumGridFixture, PressesOffTheCellsStartNothing)
{
    loadPattern ({ { 0, "................" } });
    // Each point is just one pixel off a different edge. `gridWidth` and `gridHeight` are
    // themselves outside, since the cells span 0 to width minus one.
    const juce::Point<float> outside[]
        = { { -1.0f, 10.0f }, { 10.0f, -1.0f }, { (float) gridWidth, 10.0f }, { 10.0f, (float) gridHeight } };
    for (const auto point : outside)
    {
        press (point, leftButton());
        release();
    }
    EXPECT_EQ (Dravo::formatInstrumentRow (row (0)), "................");
    EXPECT_EQ (changes, 0);
}

struct ChanceCase
{
    const char* name;
    int startChance;
    // Screen y grows downward, and moving down lowers the chance.
    float dy; // downward positive
    int chance;
    bool notifies;
};

// The chance moves by whole 5 % steps, with the pixel offset truncated toward zero and the result
// held to 0..100. For example, 23 px gives 4 steps, so 100 becomes 80; 600 px gives 120 steps,
// which stops at 0; and 12 px up from 50 gives 60.
TEST_F (DrumGridFixture, AltDragMovesTheChanceFivePercentPerFivePixels)
{
    const ChanceCase cases[] = {
        { "23 px down from 100 gives 80", 100, 23.0f, 80, true },
        { "600 px down stops at 0", 100, 600.0f, 0, true },
        { "up from 100 stays 100 and says nothing", 100, -40.0f, 100, false },
        { "12 px up from 50 gives 60", 50, -12.0f, 60, true },
        { "4 px is not yet a step", 50, 4.0f, 50, false },
        { "4 px up from 50 truncates toward zero", 50, -4.0f, 50, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadPattern ({ { 2, "x..............." } });
        {
            // The start chance is written straight into the model under its lock, not through the
            // grid, so it raises no report of its own.
            const juce::SpinLock::ScopedLockType scoped (model().lock);
            model().rows[2].chance[0] = c.startChance;
        }
        const auto start = cellCentre (2, 0);
        press (start, leftButton (alt));
        // An Alt press on a step that holds a hit starts a chance drag at once.
        EXPECT_TRUE (grid.getGesture().chanceDrag);
        dragTo (start + juce::Point<float> (0.0f, c.dy));
        EXPECT_EQ (row (2).chance[0], c.chance);
        EXPECT_EQ (row (2).velocity[0], 110) << "a chance drag never changes the hit";
        release();
        // The report is counted only after the release. A drag that leaves the chance where it
        // began, like the 4 px cases, reports nothing.
        EXPECT_EQ (changes, c.notifies ? 1 : 0);
    }
}

TEST_F (DrumGridFixture, AnAltDragOnAnEmptyStepStartsNothing)
{
    loadPattern ({ { 2, "x..............." } });
    const auto start = cellCentre (2, 3);
    press (start, leftButton (alt));
    // An Alt press on an empty step never enters chance mode, so the following 30 px drag writes
    // nothing. The chance stays at its default of 100, and the step gets no changed mark.
    EXPECT_FALSE (grid.getGesture().chanceDrag);
    dragTo (start + juce::Point<float> (0.0f, 30.0f));
    release();
    EXPECT_EQ (row (2).chance[3], 100);
    EXPECT_EQ (Dravo::formatInstrumentRow (row (2)), "x...............");
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (readDrumGridRowMarks (model(), 2).changed[3]);
}

// 30 px down is 6 steps, giving 70. Coming back to the start gives 100 again. The report depends
// on the end state compared with the start, not on the writes made along the way.
TEST_F (DrumGridFixture, AChanceDragThatReturnsToItsStartReportsNothing)
{
    loadPattern ({ { 2, "x..............." } });
    const auto start = cellCentre (2, 0);
    press (start, leftButton (alt));
    dragTo (start + juce::Point<float> (0.0f, 30.0f));
    EXPECT_EQ (row (2).chance[0], 70);
    dragTo (start);
    release();
    EXPECT_EQ (row (2).chance[0], 100);
    EXPECT_EQ (changes, 0);
}

TEST_F (DrumGridFixture, TheChanceBubbleShowsTheValueDuringTheDragOnly)
{
    loadPattern ({ { 3, "x..............." } });
    auto& bubble = grid.getChanceBubble();
    // The bubble is attached to a parent only when a chance drag first needs it.
    EXPECT_EQ (bubble.getParentComponent(), nullptr) << "no parent before the first chance drag";

    const auto start = cellCentre (3, 0);
    press (start, leftButton (alt));
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.text, "100%");
    // 15 px down is 3 steps of 5 %, so 100 becomes 85. The bubble, its title, the tooltip and the
    // hover hint all carry that value.
    dragTo (start + juce::Point<float> (0.0f, 15.0f));
    EXPECT_EQ (bubble.text, "85%");
    EXPECT_EQ (bubble.getTitle(), "Chance: 85%");
    EXPECT_EQ (grid.getTooltip(), "Chance: 85% | Alt-drag: chance (5% steps)");
    EXPECT_EQ (hints.strings.getLast(), "Chance: 85% | Alt-drag: chance (5% steps)");
    EXPECT_EQ (grid.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    release();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (grid.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

// The bubble stands on the window, outside the scaled canvas that holds the grid: below a cell near
// the window's top, above any other.
TEST_F (DrumGridFixture, TheChanceBubbleOpensBelowCellsNearTheWindowTop)
{
    // A minimal editor for the processor. The bubble is expected to be parented to this window
    // rather than to the canvas or the grid.
    struct Window : juce::AudioProcessorEditor
    {
        explicit Window (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner) {}
    };
    Window window (processor());
    juce::Component canvas;
    window.setSize (1920, 1036);
    window.addAndMakeVisible (canvas);
    canvas.setBounds (0, 0, 960, 518);
    // The 960 x 518 canvas, scaled by 2, fills the 1920 x 1036 window exactly. The grid therefore
    // appears at twice its size on the window.
    canvas.setTransform (juce::AffineTransform::scale (2.0f));
    canvas.addAndMakeVisible (grid);
    grid.setBounds (181, 2, gridWidth, gridHeight); // row 0 within 44 px of the top

    loadPattern ({ { 0, "x..............." }, { 5, "x..............." } });
    auto& bubble = grid.getChanceBubble();

    for (const int r : { 0, 5 })
    {
        SCOPED_TRACE ("row " + std::to_string (r));
        const auto start = cellCentre (r, 0);
        press (start, leftButton (alt));
        ASSERT_EQ (bubble.getParentComponent(), &window);
        // The bubble's content stands 8 px inside its bounds, its arrow reaching the step's area.
        const auto stepOnWindow = window.getLocalArea (&grid, cellArea (r, 0).reduced (2.0f)).toNearestInt();
        // Row 0 sits too close to the top for a bubble above it, so the bubble's content must
        // start at or below the step's bottom. For row 5 the content must end at or above the
        // step's top. Both checks allow 1 px.
        if (r == 0)
            EXPECT_GE (bubble.getY() + 8, stepOnWindow.getBottom() - 1);
        else
            EXPECT_LE (bubble.getBottom() - 8, stepOnWindow.getY() + 1);
        EXPECT_NEAR (bubble.getBounds().getCentreX(), stepOnWindow.getCentreX(), 1);
        // The window is drawn at half size, so the saved picture is 960 px wide.
        DravoTest::writePicture (DravoTest::pictureOf (window, 0.5f), "drum-grid-chance-bubble-row-" + juce::String (r));
        EXPECT_TRUE (bubble.isVisible());
        release();
    }
    // The window and canvas are locals that are destroyed at the end of the test, while the grid
    // is a fixture member that outlives them. Detaching the grid and the bubble first leaves
    // neither pointing at a destroyed parent.
    canvas.removeChildComponent (&grid);
    window.removeChildComponent (&bubble);
}

struct RatchetCase
{
    const char* name;
    const char* row; // row 4; the press lands on step 0
    juce::ModifierKeys button;
    // Each offset is measured from the press point, not from the previous drag.
    std::vector<float> drags; // vertical offsets from the press, in order
    int hits; // of step 0 after the last drag
};

// Hits change by one per whole 15 px, held to 1..9 going up, and any downward offset clears the
// step. For example, -30 px is 2 extra hits, giving 3. At -300 px the 20 extra hits stop at 9, and
// at -180 px the 12 extra hits still stop at 9.
TEST_F (DrumGridFixture, DraggingUpInThePressedColumnAddsARatchetHitPerFifteenPixels)
{
    const RatchetCase cases[] = {
        { "30 px up adds two hits", "x...............", leftButton(), { -30.0f }, 3 },
        { "back at the press height they are gone", "x...............", leftButton(), { -30.0f, 0.0f }, 1 },
        { "14 px is not yet a hit", "x...............", leftButton(), { -14.0f }, 1 },
        { "down clears the step", "x...............", leftButton(), { 15.0f }, 0 },
        { "down and back up gives the pressed step again", "x...............", leftButton(), { 15.0f, 45.0f, 0.0f }, 1 },
        { "nine hits at most", "x...............", leftButton(), { -300.0f }, 9 },
        { "coming down from far above nine keeps nine", "x...............", leftButton(), { -300.0f, -180.0f }, 9 },
        { "after a right-click erase, up adds hits back", "x...............", rightButton(), { -15.0f }, 1 },
        { "Ctrl + right (revert) does not ratchet", "x...............", rightButton (ctrl), { -45.0f }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadPattern ({ { 4, c.row } });
        const auto start = cellCentre (4, 0);
        press (start, c.button);
        for (const float dy : c.drags)
            dragTo (start + juce::Point<float> (0.0f, dy));
        // The count is read before the release, so it shows the state the last drag left.
        EXPECT_EQ (hitsOf (row (4), 0), c.hits);
        release();
    }
}

TEST_F (DrumGridFixture, TheWheelAddsOrRemovesOneRatchetHitPerStep)
{
    loadPattern ({ { 5, "................" } });
    const auto cell = cellCentre (5, 3);

    // A zero vertical delta is ignored.
    DravoTest::wheel (grid, cell, 0.0f);
    EXPECT_EQ (changes, 0) << "a wheel event without a vertical move does nothing";

    DravoTest::wheel (grid, cell, 1.0f);
    EXPECT_EQ (row (5).velocity[3], 110) << "one notch up makes an empty step a single hit";
    EXPECT_EQ (changes, 1);

    // A half notch still adds one hit, taking 1 to 2. Two notches down then take 2 to 1 to 0,
    // bringing the reports to 1 + 1 + 2 = 4.
    DravoTest::wheel (grid, cell, 0.5f);
    EXPECT_EQ (hitsOf (row (5), 3), 2);
    DravoTest::wheel (grid, cell, -1.0f);
    DravoTest::wheel (grid, cell, -1.0f);
    EXPECT_EQ (hitsOf (row (5), 3), 0);
    EXPECT_EQ (changes, 4);

    DravoTest::wheel (grid, cell, -1.0f);
    EXPECT_EQ (changes, 5) << "every wheel step over a cell reports, changed or not";

    // A point 5 px above the grid is not on any cell, so the wheel there neither edits nor
    // reports.
    DravoTest::wheel (grid, { 10.0f, -5.0f }, 1.0f);
    EXPECT_EQ (changes, 5) << "off the cells the wheel is not the grid's";
}

TEST_F (DrumGridFixture, HoverHintsNameTheChanceOfTheStepUnderTheMouse)
{
    loadPattern ({ { 0, "x...x..........." } });
    {
        const juce::SpinLock::ScopedLockType scoped (model().lock);
        model().rows[0].chance[4] = 85;
    }

    DravoTest::hover (grid, cellCentre (0, 4));
    EXPECT_EQ (hints.strings.getLast(), "Chance: 85% | Alt-drag: chance (5% steps)");
    EXPECT_EQ (grid.getTooltip(), hints.strings.getLast());
    EXPECT_EQ (grid.getHoverRow(), 0);
    EXPECT_EQ (grid.getHoverColumn(), 4);

    // The hit at step 0 keeps the default chance of 100.
    DravoTest::hover (grid, cellCentre (0, 0));
    EXPECT_EQ (hints.strings.getLast(), "Chance: 100% | Alt-drag: chance (5% steps)");

    DravoTest::hover (grid, cellCentre (0, 1));
    EXPECT_EQ (hints.strings.getLast(), "") << "an empty step has no hint";
    EXPECT_EQ (grid.getTooltip(), "");

    DravoTest::hover (grid, cellCentre (0, 4));
    // Leaving the grid clears the hint and the tooltip, and resets the hover row and column to -1.
    leave();
    EXPECT_EQ (hints.strings.getLast(), "");
    EXPECT_EQ (grid.getTooltip(), "");
    EXPECT_EQ (grid.getHoverRow(), -1);
    EXPECT_EQ (grid.getHoverColumn(), -1);
}
