// The grid's picture at 100 % and 200 %: the colours of cells, hits, marks, grid lines, ratchets and
// the playhead at sample points, after edits made with the mouse.
#include "tests/views/DrumGridFixture.h"

#include <optional>

using DravoTest::DrumGridFixture;
using Mods = juce::ModifierKeys;

// The colours (ARGB) and alphas the grid's drawing is described with, written out here rather than
// taken from the painter's own palette, so that a colour or alpha drifting there shows.
namespace colours
{
constexpr juce::uint32 background = 0xff191b29, cellInsideRow = 0xff1e2030, cellOutsideRow = 0xff181926;
constexpr int cellAlpha = 214; // 0.84
constexpr juce::uint32 playheadCell = 0xff263346;
constexpr int playheadCellAlpha = 199; // 0.78
constexpr juce::uint32 stepLine = 0xff303449, beatLine = 0xff7b819d, rowLine = 0xff5b6078;
constexpr int stepLineAlpha = 87, beatLineAlpha = 107, rowLineAlpha = 87; // 0.34, 0.42, 0.34
constexpr juce::uint32 accentStep = 0xffc6a0f6, normalStep = 0xff25d7e7, calmStep = 0xff8bd5ca;
constexpr int fillAddedStepAlpha = 230; // 0.9
constexpr juce::uint32 addedMark = 0xffc6a0f6, fillAddedMark = 0xffb7bdf8;
constexpr int addedMarkAlpha = 0x9e;
constexpr juce::uint32 ratchet = 0xffb7bdf8;
constexpr juce::uint32 muted = 0xff5b6078; // hits beyond a row, removed steps, the hover outline
constexpr int hitBeyondRowAlpha = 82, removedMarkAlpha = 138, hoverOutlineAlpha = 0x9e; // 138: 0.54
constexpr juce::uint32 changedMark = 0xfff5a97f;
constexpr int changedMarkHaloAlpha = 71, changedMarkDotAlpha = 242;
} // namespace colours

namespace
{
// Gives the opaque colour expected where a layer of colour `argb` at opacity `alpha` (0..255) is
// drawn over `below`. For example, `emptyCell` is the in-row cell colour at 214 laid over the
// background.
juce::Colour over (juce::Colour below, juce::uint32 argb, int alpha)
{
    return below.overlaidWith (juce::Colour (argb).withAlpha ((juce::uint8) alpha));
}

const juce::Colour background (colours::background);
// Cells inside a row and cells past a row's end share the same opacity and differ only in base
// colour.
const juce::Colour emptyCell = over (background, colours::cellInsideRow, colours::cellAlpha);
const juce::Colour cellBeyondRow = over (background, colours::cellOutsideRow, colours::cellAlpha);

::testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // `d` is the largest difference over the red, green and blue channels. Alpha is not compared,
    // so a sample passes when every channel is within the tolerance.
    const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

// One pixel to check. `at` is given in unscaled grid pixels and is scaled when the picture is
// read, so the same list serves 50 %, 100 % and 200 %.
struct Sample
{
    const char* what;
    juce::Point<int> at; // grid pixels
    juce::Colour colour;
    int tolerance = 3;
    std::optional<juce::Colour> at200 {}; // where a thin line covers its pixel fully only at 200 %
};
} // namespace

// Rows 0..4 have 16 steps, row 5 has 20: 20 columns of 733 / 20 px, rows of 254 / 6 px.
struct DrumGridPicture : public DrumGridFixture
{
    // Row 5 has 20 steps and is the longest row, so the grid shows 20 columns. `columnCount` must
    // match for `cellCentre` to hit the right cells.
    DrumGridPicture()
    {
        columnCount = 20;
        loadPattern ({ { 0, "xag............." },
                       { 1, "x..............." },
                       { 2, "3.5............." },
                       { 3, "................" },
                       { 4, "................" },
                       { 5, "x..................." } });

        // Step 0 of row 0 is a baseline hit, so erasing it leaves a removed ring. Adding step 3
        // gives it both an added ring and a changed mark.
        click (0, 0, rightButton()); // removed from the baseline
        click (0, 3); // added
        press (cellCentre (1, 0), leftButton (Mods::altModifier)); // chance 50
        // 50 px down is 10 steps of 5 %, so the hit's chance drops from 100 to 50.
        dragTo (cellCentre (1, 0) + juce::Point<float> (0.0f, 50.0f));
        release();
        {
            const juce::SpinLock::ScopedLockType scoped (model().lock);
            // Row 3 has only 16 steps, so a hit at step 18 lies past its end. It is written
            // straight into the model under the lock, because a click there would write nothing.
            model().rows[3].velocity[18] = 110; // a hit left beyond a shortened row
        }

        // The host plays step 5 of the shown section.
        processor().playheadSection = 0;
        processor().playheadSlot = -1;
        processor().scaledPosition = 1.3;
        processor().hostPlaying = true;
    }

    // Integer cell edges, as the grid draws them.
    int columnEdge (int i) const { return juce::roundToInt ((float) i * (float) gridWidth / (float) columnCount); }
    // Row edges fall at 0, 42, 85, 127, 169, 212 and 254. Column edges step by 36.65 px and are
    // rounded, giving 0, 37, 73, 110 and so on, so cells are 36 or 37 px wide.
    int rowEdge (int i) const { return juce::roundToInt ((float) i * (float) gridHeight / 6.0f); }
    juce::Point<int> centreOf (int row, int column) const
    {
        // The centre is the integer midpoint of the cell's edges. For row 0, column 1 this is ((37
        // + 73) / 2, (0 + 42) / 2) = (55, 21).
        return { (columnEdge (column) + columnEdge (column + 1)) / 2, (rowEdge (row) + rowEdge (row + 1)) / 2 };
    }

    // Renders the grid at `scale` and saves the picture under the name plus the percentage, such
    // as "drum-grid-200". It first asserts the picture is the grid's size times the scale, then
    // checks each sample. Above 1.5 the sample's `at200` colour is used where one is given.
    void expectSamples (const juce::String& name, float scale, const std::vector<Sample>& samples)
    {
        const auto picture = DravoTest::pictureOf (grid, scale);
        DravoTest::writePicture (picture, name + "-" + juce::String (juce::roundToInt (scale * 100.0f)));
        ASSERT_EQ (picture.getWidth(), juce::roundToInt (gridWidth * scale));
        ASSERT_EQ (picture.getHeight(), juce::roundToInt (gridHeight * scale));
        for (const auto& s : samples)
            EXPECT_TRUE (closeTo (DravoTest::colourAt (picture, s.at, scale), scale > 1.5f && s.at200 ? *s.at200 : s.colour, s.tolerance))
                << s.what << " at " << scale * 100 << " %";
    }
};

TEST_F (DrumGridPicture, CellsHitsMarksAndPlayheadHaveTheirColoursAtBothScales)
{
    ASSERT_EQ (grid.getColumnCount(), 20);
    // Hovering row 4, column 6 gives the outline sample below something to find.
    DravoTest::hover (grid, cellCentre (4, 6));

    const auto normal = juce::Colour (colours::normalStep);
    const auto cell03 = juce::Rectangle<int>::leftTopRightBottom (columnEdge (3), rowEdge (0), columnEdge (4), rowEdge (1));
    const auto cell00 = juce::Rectangle<int>::leftTopRightBottom (columnEdge (0), rowEdge (0), columnEdge (1), rowEdge (1));
    const auto cell20 = juce::Rectangle<int>::leftTopRightBottom (columnEdge (0), rowEdge (2), columnEdge (1), rowEdge (3));
    const auto cell10 = juce::Rectangle<int>::leftTopRightBottom (columnEdge (0), rowEdge (1), columnEdge (1), rowEdge (2));
    const auto cell46 = juce::Rectangle<int>::leftTopRightBottom (columnEdge (6), rowEdge (4), columnEdge (7), rowEdge (5));

    // The chance sample at 4/5 of the cell's height falls in the filled lower half, and the one at
    // 1/5 falls in the empty upper half. The changed mark is sampled 8 px in from the right and 7
    // px down, where its halo and dot both lie over the hit. The ring and outline pixels are only
    // partly covered at 100 %, so they expect 3/4 of the opacity with tolerance 6, and full
    // opacity at 200 %.
    const std::vector<Sample> samples = {
        { "an empty step", centreOf (3, 8), emptyCell },
        { "a column beyond the row", centreOf (0, 17), cellBeyondRow },
        { "a column inside the longer row", centreOf (5, 17), emptyCell },
        { "a hit beyond the row", centreOf (3, 18), over (cellBeyondRow, colours::muted, colours::hitBeyondRowAlpha) },
        { "a 110 hit", centreOf (5, 0), normal },
        { "an accent", centreOf (0, 1), juce::Colour (colours::accentStep) },
        { "a calm hit", centreOf (0, 2), juce::Colour (colours::calmStep) },
        { "chance 50: the lower half filled", { cell10.getCentreX(), cell10.getY() + cell10.getHeight() * 4 / 5 }, normal },
        { "chance 50: the upper half empty", { cell10.getCentreX(), cell10.getY() + cell10.getHeight() / 5 }, emptyCell },
        { "the added step's ring", { cell03.getX() + 2, cell03.getCentreY() }, over (normal, colours::addedMark, colours::addedMarkAlpha) },
        { "the changed mark",
          { cell03.getRight() - 8, cell03.getY() + 7 },
          over (over (normal, colours::changedMark, colours::changedMarkHaloAlpha), colours::changedMark, colours::changedMarkDotAlpha) },
        { "the removed step's ring",
          { cell00.getX() + 3, cell00.getCentreY() },
          over (emptyCell, colours::muted, colours::removedMarkAlpha * 3 / 4),
          6,
          over (emptyCell, colours::muted, colours::removedMarkAlpha) },
        { "the middle ratchet dot", { cell20.getCentreX(), cell20.getBottom() - 5 }, juce::Colour (colours::ratchet) },
        { "the playhead cell", centreOf (3, 5), over (emptyCell, colours::playheadCell, colours::playheadCellAlpha) },
        { "the playhead of the longer row", centreOf (5, 5), over (emptyCell, colours::playheadCell, colours::playheadCellAlpha) },
        { "the hovered cell's outline",
          { cell46.getX() + 3, cell46.getCentreY() },
          over (emptyCell, colours::muted, colours::hoverOutlineAlpha * 3 / 4),
          6,
          over (emptyCell, colours::muted, colours::hoverOutlineAlpha) },
        { "a step line", { columnEdge (1), centreOf (3, 1).y }, over (emptyCell, colours::stepLine, colours::stepLineAlpha) },
        { "a beat line", { columnEdge (4), centreOf (3, 4).y }, over (emptyCell, colours::beatLine, colours::beatLineAlpha) },
        { "a row line", { centreOf (3, 9).x, rowEdge (4) }, over (emptyCell, colours::rowLine, colours::rowLineAlpha) },
    };

    expectSamples ("drum-grid", 1.0f, samples);
    expectSamples ("drum-grid", 2.0f, samples);

    // At half size the thin lines blend into their neighbours; the areas keep their colours.
    std::vector<Sample> areas;
    // Keeps the samples expecting the empty cell colour (three of them) plus the six named area
    // centres.
    for (const auto& s : samples)
        if (s.colour == emptyCell || s.at == centreOf (0, 17) || s.at == centreOf (3, 18) || s.at == centreOf (5, 0)
            || s.at == centreOf (0, 1) || s.at == centreOf (0, 2) || s.at == centreOf (3, 5))
            areas.push_back (s);
    // Guards the filter: if a sample's colour or position changes, the half-size check must not
    // silently cover fewer areas.
    ASSERT_EQ (areas.size(), 9u);
    expectSamples ("drum-grid", 0.5f, areas);
}

TEST_F (DrumGridPicture, StepsTheFillAddedAreDrawnFainterWithTheirOwnRing)
{
    // Fill mode adds steps of its own. The test searches for one it can check: inside its row's
    // length, a hit, chance 100 and fewer than two sub-hits. This excludes half fills and ratchet
    // dots from the sampled pixels. The `fillRow < 0` test keeps the first match.
    ASSERT_TRUE (model().setFillMode (true));
    int fillRow = -1, fillStep = -1;
    {
        const juce::SpinLock::ScopedLockType scoped (model().lock);
        for (const auto& [row, steps] : model().fillAddedSteps)
            for (const int step : steps)
                if (fillRow < 0 && step < model().rows[row].stepCount && model().rows[row].velocity[step] > 0
                    && model().rows[row].chance[step] == 100 && model().rows[row].subHits[step].size() < 2)
                    std::tie (fillRow, fillStep) = std::tie (row, step);
    }
    ASSERT_GE (fillRow, 0) << "the fill added no plain hit";
    // With the host stopped, no playhead shading lies under the sampled cell.
    processor().hostPlaying = false;

    const auto velocity = row (fillRow).velocity[fillStep];
    // Picks the base colour from the velocity: 120 or more is an accent, 100 to 119 a normal hit,
    // and anything lower a calm hit. A 110 hit, for example, uses `normalStep`.
    const auto base = velocity >= 120 ? colours::accentStep : velocity >= 100 ? colours::normalStep : colours::calmStep;
    // A fill-added hit is its base colour at opacity 230 over the empty cell, rather than drawn
    // opaque.
    const auto fainter = over (emptyCell, base, colours::fillAddedStepAlpha);
    const auto cell = juce::Rectangle<int>::leftTopRightBottom (columnEdge (fillStep), rowEdge (fillRow), columnEdge (fillStep + 1),
                                                                rowEdge (fillRow + 1));

    // The hit is sampled 10 px above the cell's bottom, and its ring 2 px in from the left edge,
    // where the ring lies over the fainter hit.
    const std::vector<Sample> samples = {
        { "the fill's hit", { cell.getCentreX(), cell.getBottom() - 10 }, fainter },
        { "the fill's ring", { cell.getX() + 2, cell.getCentreY() }, over (fainter, colours::fillAddedMark, colours::addedMarkAlpha) },
    };
    expectSamples ("drum-grid-fill", 1.0f, samples);
    expectSamples ("drum-grid-fill", 2.0f, samples);
}
