/*
 * The grid's behaviour apart from painting: mapping pixels to cells, a timer that repaints only
 * what moved, mouse gestures that edit the live model, and the chance hint and bubble. mouseDown
 * records the press in `gesture`. mouseDrag then tries three handlers in a fixed order: the chance
 * drag, the ratchet drag in the pressed column, then painting along the row. mouseUp decides
 * whether to call onChange and resets the gesture, keeping only its paint velocity. The hover cell
 * and the gesture are shared by the mouse handlers and the hint code.
 */
#include "views/DrumGridComponent.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "views/DrumGridColours.h"
#include "views/DrumGridMarks.h"

#include <cmath>

namespace
{
constexpr int minimumColumns = 16;
constexpr int plainVelocity = 110;
constexpr int calmVelocity = 70;
constexpr int accentVelocity = 127;
constexpr int maximumRatchetHits = 9;
constexpr int pixelsPerChanceStep = 5; // each 5 px moves the chance by 5 %
constexpr int chanceStep = 5;
constexpr int pixelsPerRatchetHit = 15;
constexpr int bubbleOpensBelowAbove = 44; // a cell this close to the window's top gets the bubble below it

// The short-circuit keeps velocity from being read past the row's length, so a column beyond
// stepCount is never active whatever is stored there.
bool isActive (const Dravo::InstrumentRow& row, int column) { return column < row.stepCount && row.velocity[column] > 0; }

// An active step with an empty or one-entry subHits list counts as one hit, and three sub-hits
// count as three. An inactive step counts zero.
int hitCountOf (const Dravo::InstrumentRow& row, int column)
{
    if (column >= row.stepCount || row.velocity[column] <= 0)
        return 0;
    return std::max (1, (int) row.subHits[column].size());
}

// Floors the position divided by the column width. With width 320 and 16 columns (20 px each), x =
// 45 gives 2 and x = -1 gives -1, not 0.
int columnAt (float x, float width, int columnCount) { return (int) std::floor (x / (width / (float) columnCount)); }
} // namespace

DrumGridComponent::DrumGridComponent (DravoAudioProcessor& owner) : processor (owner)
{
    // -1 stands for no playhead column; repaintCell ignores negative cells, so the first tick
    // repaints nothing extra.
    shownPlayheadColumns.fill (-1);

    chanceBubble.setName ("Gate chance");
    chanceBubble.setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (DrumGridColours::bubbleBackground));
    chanceBubble.setColour (juce::BubbleComponent::outlineColourId, juce::Colour (DrumGridColours::bubbleOutline));
    // The bubble never takes the mouse or the keyboard focus, so a drag over it keeps reaching the
    // grid.
    chanceBubble.setInterceptsMouseClicks (false, false);
    chanceBubble.setWantsKeyboardFocus (false);

    // About thirty ticks a second.
    startTimer (33);
}

DrumGridComponent::~DrumGridComponent() { stopTimer(); }

// --- Geometry ----------------------------------------------------------------------------------

int DrumGridComponent::getColumnCount()
{
    // Rows the model lacks don't count. Rows of 16 and 24 steps give 24, and shorter rows still
    // give the minimum of 16.
    auto& model = processor.liveModel;
    int columns = minimumColumns;
    for (int row = 0; row < rowCount; ++row)
        if (model.hasInstrumentRow (row))
            columns = std::max (columns, model.getRowStepCount (row));
    return columns;
}

// Floors rather than truncating, so that a drag just left of or above the grid is off it.
std::optional<DrumGridComponent::Cell> DrumGridComponent::getCellAt (juce::Point<float> position)
{
    // An empty component would make the row height or column width zero.
    if (getWidth() <= 0 || getHeight() <= 0)
        return std::nullopt;

    const int columns = getColumnCount();
    // Row height is height / rowCount. With height 300 and 6 rows, y = 120 gives row 2, and y =
    // -0.5 gives -1.
    const int row = (int) std::floor (position.y / ((float) getHeight() / (float) rowCount));
    const int column = columnAt (position.x, (float) getWidth(), columns);
    if (row < 0 || row >= rowCount || column < 0 || column >= columns)
        return std::nullopt;
    return Cell { row, column };
}

juce::Rectangle<int> DrumGridComponent::cellBounds (int row, int column, int columnCount) const
{
    const double width = getWidth(), height = getHeight();
    // Each edge is rounded from its exact fraction, so neighbouring cells share an edge with no
    // gap or overlap. Width 100 over 3 columns gives edges 0, 33, 67, 100 and widths 33, 34, 33.
    const int left = juce::roundToInt (column * width / columnCount);
    const int right = juce::roundToInt ((column + 1) * width / columnCount);
    const int top = juce::roundToInt (row * height / rowCount);
    const int bottom = juce::roundToInt ((row + 1) * height / rowCount);
    return { left, top, right - left, bottom - top };
}

void DrumGridComponent::repaintCell (int row, int column)
{
    // A cell of -1 (nothing hovered, no playhead) repaints nothing; the area is one pixel larger
    // than the cell on each side.
    if (row >= 0 && column >= 0)
        repaint (cellBounds (row, column, getColumnCount()).expanded (1));
}

std::array<int, DrumGridComponent::rowCount> DrumGridComponent::getPlayheadColumns()
{
    std::array<int, rowCount> columns;
    columns.fill (-1);
    // With the host stopped, every row reports -1.
    if (! processor.hostPlaying.load (std::memory_order_relaxed))
        return columns;

    auto& model = processor.liveModel;
    const int section = processor.playheadSection.load (std::memory_order_relaxed);
    const int slot = processor.playheadSlot.load (std::memory_order_relaxed);
    int selectedSlot = 0;
    {
        // selectedChainSlot is guarded by editorStateLock. The lock is held for this read only,
        // never while the model is read.
        const juce::ScopedLock scoped (processor.editorStateLock);
        selectedSlot = processor.selectedChainSlot;
    }
    // A negative slot passes the slot test, so only the section must match then.
    if (section != model.getActiveSectionIndex() || (slot >= 0 && slot != selectedSlot))
        return columns;

    const double beat = processor.scaledPosition.load (std::memory_order_relaxed);
    for (int row = 0; row < rowCount; ++row)
        columns[(size_t) row] = model.getStepIndexAtBeat (row, beat);
    return columns;
}

// --- Timer ---------------------------------------------------------------------------------------

void DrumGridComponent::timerCallback()
{
    const auto stamp = drumGridContentStamp (processor.liveModel, rowCount);
    const int columns = getColumnCount();
    const auto playhead = getPlayheadColumns();

    // A content or width change repaints everything. That repaint also draws the current playhead,
    // so the playhead is recorded as shown.
    if (stamp != shownContentStamp || columns != shownColumnCount)
    {
        shownContentStamp = stamp;
        shownColumnCount = columns;
        shownPlayheadColumns = playhead;
        repaint();
        return;
    }

    for (int row = 0; row < rowCount; ++row)
    {
        auto& shown = shownPlayheadColumns[(size_t) row];
        if (shown == playhead[(size_t) row])
            continue;
        // Repaints the old cell, then the new one; a -1 on either side is skipped inside
        // repaintCell.
        repaintCell (row, shown);
        shown = playhead[(size_t) row];
        repaintCell (row, shown);
    }
}

// --- Mouse ---------------------------------------------------------------------------------------

void DrumGridComponent::updateHoverCell (const juce::MouseEvent& e)
{
    // Off the grid becomes Cell {-1, -1}, which clears the hover.
    const auto cell = getCellAt (e.position).value_or (Cell {});
    if (cell.row == hoverRow && cell.column == hoverColumn)
        return;
    // Repaints the old and new cells so the hover outline moves.
    repaintCell (hoverRow, hoverColumn);
    hoverRow = cell.row;
    hoverColumn = cell.column;
    repaintCell (hoverRow, hoverColumn);
}

int DrumGridComponent::hitsAt (int row, int column) { return hitCountOf (processor.liveModel.getInstrumentRow (row), column); }

void DrumGridComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press off the grid leaves gesture.pressed false, so its drags only move the hover.
    const auto cell = getCellAt (e.position);
    if (! cell)
        return;

    auto& model = processor.liveModel;
    const int row = cell->row, column = cell->column;
    updateHoverCell (e);
    // Flags from the last gesture are cleared here; paintVelocity is kept, as mouseUp kept it.
    gesture.revertMode = false;
    gesture.chanceDrag = false;
    gesture.changed = false;

    if (e.mods.isAltDown() && e.mods.isLeftButtonDown())
    {
        const auto steps = model.getInstrumentRow (row);
        // Alt-left on an empty step returns before `pressed` is set, so the whole gesture does
        // nothing.
        if (steps.velocity[column] <= 0)
            return;
        gesture.chanceDrag = true;
        // mouseUp compares the final chance with this value, so a chance drag that returns to
        // where it started does not notify.
        gesture.startChance = steps.chance[column];
        gesture.pressedRow = row;
        gesture.pressedColumn = column;
        gesture.pressY = e.y;
        gesture.pressed = true;
        updateCellHint (row, column);
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        repaint();
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        if (e.mods.isCtrlDown())
        {
            // revertStep reports whether anything changed. Revert mode also makes the drag revert
            // along the row and turns off the ratchet drag.
            gesture.changed = model.revertStep (row, column);
            gesture.revertMode = true;
        }
        else
        {
            // Counted as a change even when the step was already empty.
            model.setStepVelocity (row, column, 0);
            gesture.changed = true;
        }
        gesture.paintAdds = false;
        gesture.paintVelocity = 0;
    }
    else
    {
        // Shift is tested first, so Shift+Ctrl paints 127.
        gesture.paintVelocity = e.mods.isShiftDown() ? accentVelocity : e.mods.isCtrlDown() ? calmVelocity : plainVelocity;
        const auto steps = model.getInstrumentRow (row);
        // Only a plain click on a step that already has the paint velocity skips the write. A
        // plain click on a 127 step writes 110, and Ctrl or Shift always write.
        const bool writes = column >= steps.stepCount || steps.velocity[column] <= 0 || e.mods.isCtrlDown() || e.mods.isShiftDown()
            || steps.velocity[column] != gesture.paintVelocity;
        if (writes)
        {
            model.setStepVelocity (row, column, gesture.paintVelocity);
            gesture.changed = true;
        }
        gesture.paintAdds = true;
    }

    gesture.pressed = true;
    gesture.pressedRow = row;
    gesture.pressedColumn = column;
    gesture.pressY = e.y;
    gesture.ratchetStepsApplied = 0;
    // Read after the press's own write, so painting an empty step makes the ratchet drag count
    // from 1 hit.
    gesture.startHits = hitsAt (row, column);
    // The pressed column counts as visited, so dragAlongRow won't write it a second time.
    gesture.visitedColumns = { column };
    repaint();
}

void DrumGridComponent::mouseDrag (const juce::MouseEvent& e)
{
    updateHoverCell (e);
    if (! gesture.pressed)
        return;

    if (gesture.chanceDrag)
    {
        dragChance (e);
        return;
    }
    // The ratchet handler claims every drag that stays in the pressed column. Only leaving that
    // column lets the drag paint along the row.
    if (dragRatchet (e))
        return;
    dragAlongRow (e);
}

// The chance is written in place under the lock: the model has no operation for it.
void DrumGridComponent::dragChance (const juce::MouseEvent& e)
{
    // The integer division steps every 5 px from the start value. From 80, a drag 12 px up gives
    // 12 / 5 = 2 steps, so 90. A drag 4 px down truncates to 0 steps. From a start that is not a
    // multiple of 5 (such as 83), only a clamped 0 or 100 passes the test below.
    const int chance = juce::jlimit (0, 100, (gesture.pressY - e.y) / pixelsPerChanceStep * chanceStep + gesture.startChance);
    if (chance % chanceStep == 0)
    {
        auto& model = processor.liveModel;
        bool wrote = false;
        {
            // The lock covers only the lookup and the write, and no model operation is called
            // inside it. The write happens only for an existing row, a column inside its length
            // and a value that differs.
            const juce::SpinLock::ScopedLockType scoped (model.lock);
            const auto found = model.rows.find (gesture.pressedRow);
            if (found != model.rows.end() && gesture.pressedColumn < found->second.stepCount
                && found->second.chance[gesture.pressedColumn] != chance)
            {
                found->second.chance[gesture.pressedColumn] = chance;
                wrote = true;
            }
        }
        gesture.changed = gesture.changed || wrote;
    }
    // The hint and bubble are refreshed even when nothing was written.
    updateCellHint (gesture.pressedRow, gesture.pressedColumn);
    repaint();
}

// Dragging up in the pressed column sets the step to the hits it had at the press plus one per
// 15 px, within 0..9, so that going back to the press height gives back the step as pressed even
// after the drag went below it or past nine hits.
bool DrumGridComponent::dragRatchet (const juce::MouseEvent& e)
{
    // Revert gestures never ratchet. A drag outside the component or in another column goes on to
    // dragAlongRow.
    if (gesture.revertMode || e.position.x < 0.0f || e.position.x >= (float) getWidth()
        || columnAt (e.position.x, (float) getWidth(), getColumnCount()) != gesture.pressedColumn)
        return false;

    // Truncates toward zero: 14 px up gives 0, 15 px gives 1, 15 px down gives -1.
    const int steps = (gesture.pressY - e.y) / pixelsPerRatchetHit;
    // Returning true here still keeps the row painting from running.
    if (steps == gesture.ratchetStepsApplied)
        return true;

    // With startHits 1, a drag 30 px up wants 3 hits; if the step has 1, the delta is +2. A drag
    // 15 px down wants 0.
    const int wanted = juce::jlimit (0, maximumRatchetHits, gesture.startHits + steps);
    const int delta = wanted - hitsAt (gesture.pressedRow, gesture.pressedColumn);
    if (delta != 0)
        processor.liveModel.adjustStepRatchet (gesture.pressedRow, gesture.pressedColumn, delta);
    gesture.ratchetStepsApplied = steps;
    gesture.changed = true;
    repaint();
    return true;
}

void DrumGridComponent::dragAlongRow (const juce::MouseEvent& e)
{
    const auto cell = getCellAt (e.position);
    // Only the pressed row, and each column at most once per gesture, so dragging back over a
    // column leaves it as written.
    if (! cell || cell->row != gesture.pressedRow || gesture.visitedColumns.count (cell->column) > 0)
        return;

    gesture.visitedColumns.insert (cell->column);
    auto& model = processor.liveModel;
    if (gesture.revertMode)
    {
        if (model.revertStep (cell->row, cell->column))
            gesture.changed = true;
    }
    else
    {
        // An erase gesture writes 0 and a paint gesture writes its velocity; either counts as a
        // change.
        model.setStepVelocity (cell->row, cell->column, gesture.paintAdds ? gesture.paintVelocity : 0);
        gesture.changed = true;
    }
    repaint();
}

void DrumGridComponent::mouseUp (const juce::MouseEvent&)
{
    chanceBubble.setVisible (false);

    bool notify = gesture.changed;
    // A chance drag notifies only when the final chance differs from the one at the press.
    if (gesture.chanceDrag)
        notify = processor.liveModel.getInstrumentRow (gesture.pressedRow).chance[gesture.pressedColumn] != gesture.startChance;

    // The gesture goes back to its defaults except the last paint velocity.
    const int paintVelocity = gesture.paintVelocity;
    gesture = GridGesture {};
    gesture.paintVelocity = paintVelocity;
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (notify && onChange)
    {
        const auto callback = onChange; // the owner may replace its callbacks while answering
        callback();
    }
}

void DrumGridComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto cell = getCellAt (e.position);
    if (! cell)
    {
        // Off the grid the wheel goes to the base class, which passes it to the parent.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // Wheel events with no vertical movement are ignored.
    if (wheel.deltaY == 0.0f)
        return;

    // One hit per event, whatever the wheel's distance.
    processor.liveModel.adjustStepRatchet (cell->row, cell->column, wheel.deltaY > 0.0f ? 1 : -1);
    if (onChange)
    {
        const auto callback = onChange;
        callback();
    }
    repaint();
}

void DrumGridComponent::mouseMove (const juce::MouseEvent& e)
{
    updateHoverCell (e);
    updateCellHint (hoverRow, hoverColumn);
}

void DrumGridComponent::mouseExit (const juce::MouseEvent&)
{
    // During a chance drag the hint text is kept while the mouse is outside the grid; the hover
    // cell is cleared in either case.
    if (! gesture.chanceDrag)
    {
        setTooltip ({});
        if (onHoverText)
            onHoverText ({});
    }
    if (hoverRow != -1 || hoverColumn != -1)
    {
        repaintCell (hoverRow, hoverColumn);
        hoverRow = hoverColumn = -1;
    }
}

// --- Hint and bubble -------------------------------------------------------------------------------

void DrumGridComponent::updateCellHint (int row, int column)
{
    juce::String hint;
    std::optional<int> chance;
    // The hint stays empty unless the cell holds an active step, so setTooltip clears the tooltip
    // over empty steps.
    if (row >= 0 && column >= 0)
    {
        const auto steps = processor.liveModel.getInstrumentRow (row);
        if (isActive (steps, column))
        {
            chance = steps.chance[column];
            hint = "Chance: " + juce::String (*chance) + "% | " + "Alt" + "-drag: chance (5% steps)";
        }
    }

    // The bubble appears only during a chance drag; plain hovering gives just the hint.
    if (chance && gesture.chanceDrag)
        placeChanceBubble (row, column, *chance);

    setTooltip (hint);
    if (onHoverText)
        onHoverText (hint);
}

// The bubble lives on the window, not on the scaled canvas, so that it may stand over the grid's
// edges; without a window it goes to the top-level component.
void DrumGridComponent::placeChanceBubble (int row, int column, int chance)
{
    const auto cell = cellBounds (row, column, getColumnCount());
    // Inset 2 px on each side, with the size kept from going negative in a tiny cell.
    const juce::Rectangle<int> area (cell.getX() + 2, cell.getY() + 2, std::max (cell.getWidth() - 4, 0),
                                     std::max (cell.getHeight() - 4, 0));

    juce::Component* target = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (target == nullptr)
        target = getTopLevelComponent();
    // Reparented only when the target changes. addChildComponent adds it hidden, and it is shown
    // below.
    if (chanceBubble.getParentComponent() != target)
        target->addChildComponent (chanceBubble, -1);

    chanceBubble.text = juce::String (chance) + "%";
    chanceBubble.setTitle ("Chance: " + chanceBubble.text);

    // Converts from this grid's coordinates, with any transform between them, into the target's.
    const auto onTarget = target->getLocalArea (this, area);
    chanceBubble.setAllowedPlacement (onTarget.getY() < bubbleOpensBelowAbove ? juce::BubbleComponent::below
                                                                              : juce::BubbleComponent::above);
    // The bubble points at the area from 8 px away, with a 6 px arrow.
    chanceBubble.setPosition (onTarget, 8, 6);
    chanceBubble.setVisible (true);
    // Brings the bubble to the front without giving it the keyboard focus.
    chanceBubble.toFront (false);
    chanceBubble.repaint();
}
