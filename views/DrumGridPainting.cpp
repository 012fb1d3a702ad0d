// The drum grid's picture: cells, grid lines, then per step its hit (velocity colour filled up to
// its chance, ratchet strip), its marks against the baseline, the hover and the playhead.
#include "views/DrumGridComponent.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "views/DrumGridColours.h"
#include "views/DrumGridMarks.h"

#include <cmath>

namespace
{
namespace colours = DrumGridColours;
using colours::withAlpha;

// Corner radius shared by every rounded shape the grid draws, so hit fills, outlines, hover and
// playhead frames all curve alike.
constexpr float cellCorner = 4.0f;

// Edge i = round (i * length / n) in single precision, for i = 0..n.
std::vector<float> computeGridEdges (float length, int n)
{
    // Each edge is rounded on its own from i rather than by adding up rounded widths, so the last
    // edge lands exactly on length and neighbouring cells share an edge; for length 100 and n 16
    // the edges run 0, 6, 13, 19, 25, giving cells 6 or 7 px wide.
    std::vector<float> edges;
    edges.reserve ((size_t) n + 1);
    for (int i = 0; i <= n; ++i)
        edges.push_back (std::round ((float) i * length / (float) n));
    return edges;
}

// Shrinks a rectangle by `by` on every side and clamps width and height at zero, so a cell smaller
// than twice the inset yields an empty rectangle rather than a negative one.
juce::Rectangle<float> inset (juce::Rectangle<float> cell, float by)
{
    return { cell.getX() + by, cell.getY() + by, std::max (cell.getWidth() - 2.0f * by, 0.0f),
             std::max (cell.getHeight() - 2.0f * by, 0.0f) };
}

// Three velocity bands: 120 and above is the accent colour, 100 to 119 normal, anything lower
// calm; for example 110 gives normal.
juce::uint32 velocityColour (int velocity)
{
    if (velocity >= 120)
        return colours::accentStep;
    return velocity >= 100 ? colours::normalStep : colours::calmStep;
}

// Draws the ratchet outline, then a strip along the bottom of the inner cell showing the hits as
// dots when they fit, else as "x" and the count.
void paintRatchet (juce::Graphics& g, juce::Rectangle<float> inner, int hits)
{
    g.setColour (withAlpha (colours::ratchet, colours::ratchetOutlineAlpha));
    g.drawRoundedRectangle (inset (inner, 0.5f), cellCorner, 2.0f);

    const float innerHeight = inner.getHeight();
    // Strip height: for more than four hits 20% of the inner height clamped to 9..13 px, otherwise
    // 16% clamped to 6..9 px; an inner height of 40 gives 6.4 px for 3 hits and 9 px for 6 hits (8
    // clamped up).
    const float bar
        = hits > 4 ? std::min (std::max (0.2f * innerHeight, 9.0f), 13.0f) : std::min (std::max (0.16f * innerHeight, 6.0f), 9.0f);
    const float top = inner.getBottom() - bar;
    const float stripX = inner.getX() + 5.0f;
    const float stripWidth = std::max (inner.getWidth() - 10.0f, 0.0f);
    const float stripHeight = std::max (bar - 2.0f, 0.0f);

    // A dark backing one pixel wider on each side lies under the plate so the plate stands apart
    // from the hit colour beneath it.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) colours::ratchetBackingAlpha));
    g.fillRoundedRectangle (stripX - 1.0f, top, stripWidth + 2.0f, stripHeight + 2.0f, 3.0f);
    g.setColour (withAlpha (colours::ratchet, colours::ratchetPlateAlpha));
    g.fillRoundedRectangle (stripX, top + 1.0f, stripWidth, stripHeight, 2.5f);

    g.setColour (juce::Colour (colours::ratchet));
    // Dots only for at most four hits and only if each gets about 6 px of strip; a strip 16 px
    // wide allows max (1, 18 / 6) = 3 dots, so 4 hits there fall back to text.
    if (hits <= 4 && hits <= std::max (1, (int) ((stripWidth + 2.0f) / 6.0f)))
    {
        // Dots are spaced by 2-px gaps, share the remaining width clamped to 4..10 px each, and
        // the row is centred; a 30-px strip with 3 hits gives gaps 4, dots of about 8.67 and
        // firstX equal to stripX.
        const float gaps = 2.0f * (float) (hits - 1);
        const float dotWidth = std::min (std::max ((stripWidth - gaps) / (float) hits, 4.0f), 10.0f);
        const float firstX = stripX + stripWidth / 2.0f - (gaps + (float) hits * dotWidth) / 2.0f;
        for (int i = 0; i < hits; ++i)
            g.fillRoundedRectangle (firstX + (float) i * (dotWidth + 2.0f), top + 2.0f, dotWidth, stripHeight - 2.0f, 1.6f);
        return;
    }

    // Text size follows the strip height but never exceeds 11.
    g.setFont (juce::Font (std::min (stripHeight + 2.0f, 11.0f), juce::Font::bold));
    g.drawText ("x" + juce::String (hits),
                juce::Rectangle<int> (juce::roundToInt (stripX), juce::roundToInt (top + 1.0f), juce::roundToInt (stripWidth),
                                      juce::roundToInt (stripHeight)),
                juce::Justification::centred, false);
}

// The hit of an active step inside its row.
void paintHit (juce::Graphics& g, juce::Rectangle<float> cell, const Dravo::InstrumentRow& steps, int column, bool added, bool fillAdded)
{
    // A fill-added step keeps its velocity colour and only takes the fill-added alpha.
    auto base = juce::Colour (velocityColour (steps.velocity[column]));
    if (fillAdded)
        base = base.withAlpha ((juce::uint8) colours::fillAddedStepAlpha);
    const auto inner = inset (cell, 2.0f);
    const int chance = steps.chance[column];

    {
        // The clip to the rounded inner shape is restored when this block ends, so the outlines
        // drawn below are not clipped.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (inner, cellCorner);
        g.reduceClipRegion (rounded);
        // Chance is a percentage filled from the bottom: chance 50 in an inner height of 40 fills
        // the lowest 20 px, chance 100 the whole shape.
        const float filled = (float) chance * inner.getHeight() / 100.0f;
        g.setColour (base);
        g.fillRect (inner.getX(), inner.getBottom() - filled, inner.getWidth(), filled);
    }

    // A step below full chance also gets an outline of the whole inner shape, so the unfilled part
    // above still reads as belonging to the hit.
    if (chance < 100)
    {
        g.setColour (base.withAlpha ((juce::uint8) (fillAdded ? colours::fillAddedChanceOutlineAlpha : colours::chanceOutlineAlpha)));
        g.drawRoundedRectangle (inset (inner, 0.5f), cellCorner, 1.0f);
    }

    if (fillAdded || added)
    {
        // When both flags are set the fill-added colour is used.
        g.setColour (withAlpha (fillAdded ? colours::fillAddedMark : colours::addedMark, colours::addedMarkAlpha));
        g.drawRoundedRectangle (inset (cell, 2.5f), cellCorner, 1.2f);
    }

    // The ratchet strip appears only for two or more sub-hits.
    const int hits = (int) steps.subHits[column].size();
    if (hits >= 2)
        paintRatchet (g, inner, hits);
}

// Numbers appear only for columns wider than 15 px, with a height of 70% of the column width
// capped at 15 (a 20-px column gives 14); the zero-based column is shown one-based.
void paintStepNumber (juce::Graphics& g, juce::Rectangle<float> cell, int column, float columnWidth, juce::Colour colour)
{
    if (columnWidth <= 15.0f)
        return;
    g.setColour (colour);
    g.setFont (g.getCurrentFont().withHeight (std::min (0.7f * columnWidth, 15.0f)));
    g.drawText (juce::String (column + 1), inset (cell, 2.0f), juce::Justification::centred, false);
}
} // namespace

// The edges are computed once and passed to all three passes so fills, lines and steps meet on the
// same pixels; order matters: cells, then lines over them, then steps over both.
void DrumGridComponent::paint (juce::Graphics& g)
{
    const int columnCount = getColumnCount();
    const auto columnEdges = computeGridEdges ((float) getWidth(), columnCount);
    const auto rowEdges = computeGridEdges ((float) getHeight(), rowCount);
    const auto playheadColumns = getPlayheadColumns();

    g.fillAll (juce::Colour (colours::background));
    paintCells (g, columnEdges, rowEdges, columnCount, playheadColumns);
    paintGridLines (g, columnEdges, rowEdges, columnCount);
    paintSteps (g, columnEdges, rowEdges, columnCount, playheadColumns);
}

// Columns past a row's own stepCount get the outside colour, so a row shorter than the grid shows
// where it ends; each row has its own playhead column, tinted only inside the row.
void DrumGridComponent::paintCells (juce::Graphics& g, const std::vector<float>& columnEdges, const std::vector<float>& rowEdges,
                                    int columnCount, const std::array<int, rowCount>& playheadColumns)
{
    for (int row = 0; row < rowCount; ++row)
    {
        // The row is read once and reused for all its columns.
        const auto steps = processor.liveModel.getInstrumentRow (row);
        for (int column = 0; column < columnCount; ++column)
        {
            const juce::Rectangle<float> cell (columnEdges[(size_t) column], rowEdges[(size_t) row],
                                               columnEdges[(size_t) column + 1] - columnEdges[(size_t) column],
                                               rowEdges[(size_t) row + 1] - rowEdges[(size_t) row]);
            const bool inside = column < steps.stepCount;
            g.setColour (withAlpha (inside ? colours::cellInsideRow : colours::cellOutsideRow, colours::cellAlpha));
            g.fillRect (cell);
            if (inside && column == playheadColumns[(size_t) row])
            {
                g.setColour (withAlpha (colours::playheadCell, colours::playheadCellAlpha));
                g.fillRoundedRectangle (inset (cell, 1.0f), cellCorner);
            }
        }
    }
}

void DrumGridComponent::paintGridLines (juce::Graphics& g, const std::vector<float>& columnEdges, const std::vector<float>& rowEdges,
                                        int columnCount)
{
    // Lines are clamped into 0..width-1 so an edge equal to the width still draws at the right
    // border.
    const int right = std::max (getWidth() - 1, 0);
    const int bottom = std::max (getHeight() - 1, 0);

    // With a height below 2 no column lines are drawn.
    if (bottom > 0)
    {
        g.setColour (withAlpha (colours::stepLine, colours::stepLineAlpha));
        // Step lines skip every fourth edge and beat lines draw edges 4, 8, ... below columnCount;
        // with 16 columns that leaves edges 0 and 16 without a line, while with 14 columns edge 14
        // gets a step line, clamped to the last pixel.
        for (int i = 0; i <= columnCount; ++i)
            if (i % 4 != 0)
                g.fillRect (juce::jlimit (0, right, (int) columnEdges[(size_t) i]), 0, 1, bottom);

        g.setColour (withAlpha (colours::beatLine, colours::beatLineAlpha));
        for (int i = 4; i < columnCount; i += 4)
            g.fillRect (juce::jlimit (0, right, (int) columnEdges[(size_t) i]), 0, 1, bottom);
    }

    g.setColour (withAlpha (colours::rowLine, colours::rowLineAlpha));
    // Row lines only between rows, never at the top or bottom edge.
    for (int i = 1; i < rowCount; ++i)
        g.fillRect (0, juce::jlimit (0, bottom, (int) rowEdges[(size_t) i]), getWidth() + 1, 1);
}

void DrumGridComponent::paintSteps (juce::Graphics& g, const std::vector<float>& columnEdges, const std::vector<float>& rowEdges,
                                    int columnCount, const std::array<int, rowCount>& playheadColumns)
{
    // The average column width, used only to size the hover number.
    const float columnWidth = (float) getWidth() / (float) columnCount;

    for (int row = 0; row < rowCount; ++row)
    {
        const auto steps = processor.liveModel.getInstrumentRow (row);
        // Marks compare the row with the baseline and are indexed by column.
        const auto marks = readDrumGridRowMarks (processor.liveModel, row);

        for (int column = 0; column < columnCount; ++column)
        {
            const juce::Rectangle<float> cell (columnEdges[(size_t) column], rowEdges[(size_t) row],
                                               columnEdges[(size_t) column + 1] - columnEdges[(size_t) column],
                                               rowEdges[(size_t) row + 1] - rowEdges[(size_t) row]);
            const auto index = (size_t) column;
            const bool inside = column < steps.stepCount;
            // A hit inside the row gets the full drawing, a hit past the row's length a muted
            // block, and an empty step inside the row that the marks show as removed an outline; a
            // removed mark is never shown outside the row.
            const bool hit = steps.velocity[column] > 0;

            if (hit && inside)
            {
                paintHit (g, cell, steps, column, marks.added[index], marks.fillAdded[index]);
            }
            else if (hit)
            {
                g.setColour (withAlpha (colours::muted, colours::hitBeyondRowAlpha));
                g.fillRoundedRectangle (inset (cell, 2.0f), cellCorner);
            }
            else if (inside && marks.removed[index])
            {
                g.setColour (withAlpha (colours::muted, colours::removedMarkAlpha));
                g.drawRoundedRectangle (inset (cell, 3.0f), cellCorner, 1.5f);
            }

            if (row == hoverRow && column == hoverColumn)
            {
                g.setColour (withAlpha (colours::muted, colours::hoverOutlineAlpha));
                g.drawRoundedRectangle (inset (cell, 3.0f), cellCorner, 1.5f);
                // Number colour by case: outside the row, black on a hit, otherwise the empty-step
                // colour.
                const auto numberColour = ! inside ? withAlpha (colours::stepNumber, colours::stepNumberBeyondRowAlpha)
                    : hit                          ? juce::Colours::black.withAlpha ((juce::uint8) colours::stepNumberOnHitAlpha)
                                                   : withAlpha (colours::stepNumber, colours::stepNumberOnEmptyAlpha);
                paintStepNumber (g, cell, column, columnWidth, numberColour);
            }

            if (inside && marks.changed[index])
            {
                g.setColour (withAlpha (colours::changedMark, colours::changedMarkHaloAlpha));
                // An 11-px halo and a 7-px dot share the centre 7.5 px from the cell's right and
                // top edges.
                g.fillEllipse (cell.getX() + cell.getWidth() - 13.0f, cell.getY() + 2.0f, 11.0f, 11.0f);
                g.setColour (withAlpha (colours::changedMark, colours::changedMarkDotAlpha));
                g.fillEllipse (cell.getX() + cell.getWidth() - 11.0f, cell.getY() + 4.0f, 7.0f, 7.0f);
            }

            // The playhead outline comes last so it stays visible over a hit and its marks.
            if (inside && column == playheadColumns[(size_t) row])
            {
                g.setColour (withAlpha (colours::playheadOutline, colours::playheadOutlineAlpha));
                g.drawRoundedRectangle (inset (cell, 1.0f), cellCorner, 1.0f);
            }
        }
    }
}
