// The grid's 33 ms tick repaints only what moved: nothing while idle, the old and new playhead cells
// while the host plays, everything when the live model changed behind the grid's back.
#include "tests/views/DrumGridFixture.h"

using DravoTest::DrumGridFixture;

namespace
{
// Records the areas the grid asks to repaint.
struct RepaintRecorder : public juce::CachedComponentImage
{
    // Nothing is drawn; the recorder only notes what gets invalidated.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Any full invalidation is recorded as a flag, apart from the listed areas.
        everything = true;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}

    void clear()
    {
        everything = false;
        areas.clear();
    }
    // True only when nothing at all was invalidated since the last clear.
    bool nothing() const { return ! everything && areas.isEmpty(); }

    bool everything = false;
    juce::RectangleList<int> areas;
};
} // namespace

struct DrumGridRepaint : public DrumGridFixture
{
    DrumGridRepaint()
    {
        // 32 columns give row 1's 32 steps one cell each, so the cell width below is the grid
        // width divided by 32.
        columnCount = 32;
        grid.setVisible (true);
        grid.setCachedComponentImage (recorder); // the grid owns it from here
        // The first tick after loading repaints what changed; clearing afterwards makes every test
        // start from no recorded repaint.
        loadPattern ({ { 0, "x..............." }, { 1, "x..............................." } });
        grid.timerCallback();
        recorder->clear();
    }

    RepaintRecorder* recorder = new RepaintRecorder();
};

TEST_F (DrumGridRepaint, AnIdleGridRepaintsNothing)
{
    // Two ticks with no change in between must both ask for nothing.
    grid.timerCallback();
    grid.timerCallback();
    EXPECT_TRUE (recorder->nothing());
}

TEST_F (DrumGridRepaint, AMovingPlayheadRepaintsTheCellsItLeavesAndEnters)
{
    harness.moveTo (0.0);
    // 27000 / 512 ≈ 52.7, so the last block starts at or before 27000, still inside step 4 (24000
    // to 29999).
    harness.play (4 * 6000 + 3000, 512); // the middle of step 4 (blocks publish where they start)
    grid.timerCallback();
    recorder->clear();

    ASSERT_EQ (grid.getPlayheadColumns()[0], 4);
    // 6000 more samples bring the position to 33000, inside step 5 (30000 to 35999).
    harness.play (6000, 512); // step 5
    ASSERT_EQ (grid.getPlayheadColumns()[0], 5);
    grid.timerCallback();
    ASSERT_FALSE (recorder->everything);
    const auto cellWidth = (float) gridWidth / 32.0f; // row 1 has 32 steps
    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE ("row " + std::to_string (row));
        // Shrinking by a pixel keeps rounding at the cell edges from failing containsRectangle.
        EXPECT_TRUE (recorder->areas.containsRectangle (cellArea (row, 4).reduced (1.0f).toNearestInt())) << "the cell it leaves";
        EXPECT_TRUE (recorder->areas.containsRectangle (cellArea (row, 5).reduced (1.0f).toNearestInt())) << "the cell it enters";
    }
    // Leaving and entering cells are adjacent, so all recorded areas must fit within three cells'
    // width.
    EXPECT_LE (recorder->areas.getBounds().getWidth(), (int) (3 * cellWidth)) << "only around the playhead";

    // 100 samples keep the playhead in step 5, so the next tick has nothing to repaint.
    harness.play (100, 100); // still step 5
    recorder->clear();
    grid.timerCallback();
    EXPECT_TRUE (recorder->nothing());
}

TEST_F (DrumGridRepaint, AChangeMadeOutsideTheGridRepaintsAll)
{
    const std::pair<const char*, std::function<void (SessionModel&)>> outsideChanges[] = {
        { "a step written by another view", [] (SessionModel& m) { m.setStepVelocity (3, 3, 127); } },
        { "a new pattern",
          [] (SessionModel& m) {
              m.loadPattern (DravoTest::patternWith ("other", { { 2, "x.x." } }));
          } },
        { "the fill", [] (SessionModel& m) { m.setFillMode (true); } },
        { "a chance written in place",
          [] (SessionModel& m) {
              // Writing the row directly under the model's lock changes the steps without any call
              // through the model's setters, yet the grid's next tick must still notice it.
              const juce::SpinLock::ScopedLockType scoped (m.lock);
              m.rows[0].chance[0] = 55;
          } },
        { "a new baseline alone (Write makes the live steps the baseline)",
          [] (SessionModel& m) {
              const juce::SpinLock::ScopedLockType scoped (m.lock);
              m.baselineRows[0].chance[0] = 35;
          } },
    };
    for (const auto& [name, change] : outsideChanges)
    {
        SCOPED_TRACE (name);
        change (model());
        grid.timerCallback();
        // Each change must cause a full repaint on the first tick after it and nothing on the tick
        // after that.
        EXPECT_TRUE (recorder->everything);
        recorder->clear();
        grid.timerCallback();
        EXPECT_TRUE (recorder->nothing()) << "once";
    }
}
