#pragma once

#include "engine/pattern/DrumTables.h"
#include "views/GateChanceBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <set>

class DravoAudioProcessor;

// The state of one mouse gesture on the grid, from press to release.
struct GridGesture
{
    int paintVelocity = 110; // written by a paint gesture; 0 for an erase gesture
    bool chanceDrag = false; // an Alt-drag of one step's chance
    int startChance = 100;
    bool pressed = false;
    bool paintAdds = true; // dragging along the row writes paintVelocity, else clears
    bool revertMode = false;
    int pressedRow = -1;
    int pressedColumn = -1;
    int pressY = 0;
    int ratchetStepsApplied = 0; // 15 px steps of the vertical drag already written
    int startHits = 0; // the pressed step's hit count once the press was written
    bool changed = false;
    std::set<int> visitedColumns;
};

// The step grid: six instrument rows (row 0 at the top) by as many columns as the longest live
// row (16..32). It edits the processor's live pattern directly while the user paints, so every
// view shows an edit at once, and tells its owner once a gesture that changed something ends.
//
// Gestures (the cell under the press):
//   left click/drag       paint 110 along the pressed row; Ctrl 70, Shift 127 (Shift wins);
//                         a plain click on a step of 110 writes nothing
//   right click/drag      clear steps along the row; Ctrl + right reverts them to the baseline
//   drag up in the pressed column   one ratchet hit more per 15 px (left or right press)
//   Alt + left drag on a hit        its chance, 5 % per 5 px, shown in a bubble
//   wheel                 one ratchet hit more (up) or less (down)
//
// Message thread only. The grid reads and edits processor.liveModel through its operations and,
// for single reads and the chance write, under SessionModel::lock, never calling an operation
// while holding it. It reads the playhead atomics and, under editorStateLock, selectedChainSlot.
// A 33 ms timer repaints what changed: the playhead cells, or everything when the model did.
//
// The owner sets the bounds, installs both callbacks and answers onChange. During a chance drag
// the bubble is made a child of the nearest juce::AudioProcessorEditor ancestor (else of the
// top-level component), so it is not scaled with a canvas between them.
class DrumGridComponent : public juce::Component, public juce::Timer, public juce::SettableTooltipClient
{
public:
    explicit DrumGridComponent (DravoAudioProcessor& processor);
    ~DrumGridComponent() override;

    // Called after a gesture that wrote something ends, and after every wheel step over a cell.
    // The owner then stores the live pattern into the song and asks the audio thread to reload.
    std::function<void()> onChange;
    // The hint for the step under the mouse ("Chance: 85% | Alt-drag: chance (5% steps)"), or
    // empty. The tooltip always holds the same text.
    std::function<void (const juce::String&)> onHoverText;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

    struct Cell
    {
        int row = -1;
        int column = -1;
    };

    // The cell under a point of this component, if any.
    std::optional<Cell> getCellAt (juce::Point<float> position);
    // Columns shown: the longest live row's step count, at least 16.
    int getColumnCount();
    // The column each row's playhead is on, -1 when the host is stopped or plays another section
    // or chain slot than the one shown.
    std::array<int, Dravo::numInstrumentRows> getPlayheadColumns();

    int getHoverRow() const { return hoverRow; }
    int getHoverColumn() const { return hoverColumn; }
    const GridGesture& getGesture() const { return gesture; }
    GateChanceBubble& getChanceBubble() { return chanceBubble; }

    static constexpr int rowCount = Dravo::numInstrumentRows;

private:
    void updateHoverCell (const juce::MouseEvent& e);
    void updateCellHint (int row, int column);
    void placeChanceBubble (int row, int column, int chance);
    void dragChance (const juce::MouseEvent& e);
    bool dragRatchet (const juce::MouseEvent& e);
    void dragAlongRow (const juce::MouseEvent& e);
    int hitsAt (int row, int column);
    juce::Rectangle<int> cellBounds (int row, int column, int columnCount) const;
    void repaintCell (int row, int column);

    // Painting, in DrumGridPainting.cpp.
    void paintCells (juce::Graphics& g, const std::vector<float>& columnEdges, const std::vector<float>& rowEdges, int columnCount,
                     const std::array<int, rowCount>& playheadColumns);
    void paintGridLines (juce::Graphics& g, const std::vector<float>& columnEdges, const std::vector<float>& rowEdges, int columnCount);
    void paintSteps (juce::Graphics& g, const std::vector<float>& columnEdges, const std::vector<float>& rowEdges, int columnCount,
                     const std::array<int, rowCount>& playheadColumns);

    DravoAudioProcessor& processor;
    GridGesture gesture;
    GateChanceBubble chanceBubble;
    int hoverRow = -1;
    int hoverColumn = -1;

    // What the last timer tick saw, to repaint only what moved.
    std::array<int, rowCount> shownPlayheadColumns;
    juce::uint64 shownContentStamp = 0;
    int shownColumnCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumGridComponent)
};
