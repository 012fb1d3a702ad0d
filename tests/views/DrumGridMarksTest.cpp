// The grid's marks after mouse edits: which steps count as added, removed and changed against the
// baseline, as the marks' reader gives them and as the picture shows the "changed" dot.
#include "tests/views/DrumGridFixture.h"

#include "views/DrumGridMarks.h"

using DravoTest::DrumGridFixture;
using Mods = juce::ModifierKeys;

namespace
{
struct MarkCase
{
    const char* what;
    std::function<void (DrumGridFixture&)> edit; // on row 0, step 4, a plain hit as loaded
    bool added, removed, changed;
};

void altDrag (DrumGridFixture& f, float dy)
{
    f.press (f.cellCentre (0, 4), DrumGridFixture::leftButton (Mods::altModifier));
    f.dragTo (f.cellCentre (0, 4) + juce::Point<float> (0.0f, dy));
    f.release();
}
} // namespace

TEST_F (DrumGridFixture, TheMarksSayWhatAnEditChangedAgainstTheBaseline)
{
    const MarkCase cases[] = {
        { "chance only", [] (DrumGridFixture& f) { altDrag (f, 25.0f); }, false, false, true },
        { "velocity only", [] (DrumGridFixture& f) { f.click (0, 4, leftButton (Mods::shiftModifier)); }, false, false, true },
        { "ratchet only", [] (DrumGridFixture& f) { DravoTest::wheel (f.grid, f.cellCentre (0, 4), 1.0f); }, false, false, true },
        { "removed", [] (DrumGridFixture& f) { f.click (0, 4, rightButton()); }, false, true, true },
        { "added",
          [] (DrumGridFixture& f) {
              f.click (0, 4, rightButton());
              f.model().loadPattern (f.model().getLivePattern()); // the baseline without the hit
              f.click (0, 4);
          },
          true, false, true },
        { "a chance moved and moved back",
          [] (DrumGridFixture& f) {
              altDrag (f, 25.0f);
              altDrag (f, -25.0f);
          },
          false, false, false },
    };

    // The changed dot's centre: 7 px in from the cell's right edge and 7 px down from its top.
    const auto dotOf = [this] (int row, int column) {
        const auto edge = [] (int i, int size, int count) { return juce::roundToInt ((double) i * size / count); };
        return juce::Point<int> (edge (column + 1, gridWidth, 16) - 8, edge (row, gridHeight, 6) + 7);
    };
    const juce::Colour peach (0xfff5a97f);
    const auto isPeach = [&] (juce::Colour c) {
        return std::abs (c.getRed() - peach.getRed()) <= 16 && std::abs (c.getGreen() - peach.getGreen()) <= 16
            && std::abs (c.getBlue() - peach.getBlue()) <= 16;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadPattern ({ { 0, "x...x...x...x..." }, { 1, "....x.......x..." } });
        c.edit (*this);

        const auto marks = readDrumGridRowMarks (model(), 0);
        EXPECT_EQ (marks.added[4], c.added);
        EXPECT_EQ (marks.removed[4], c.removed);
        EXPECT_EQ (marks.changed[4], c.changed);
        for (int step : { 0, 3, 5, 8 })
            EXPECT_FALSE (marks.added[(size_t) step] || marks.removed[(size_t) step] || marks.changed[(size_t) step]) << step;
        const auto untouched = readDrumGridRowMarks (model(), 1);
        EXPECT_FALSE (untouched.changed[4] || untouched.removed[4] || untouched.added[4]);

        const auto picture = DravoTest::pictureOf (grid);
        EXPECT_EQ (isPeach (DravoTest::colourAt (picture, dotOf (0, 4))), c.changed) << "the changed dot";
        EXPECT_FALSE (isPeach (DravoTest::colourAt (picture, dotOf (0, 8))));
    }
}
