/*
 * Tests SessionModel's step edits (setting a velocity, changing a ratchet's hit count, reverting a
 * step to the baseline) and the step index under a playhead. Each test builds a FreshModel, loads
 * a live pattern and a baseline from step strings, edits through the model and reads rows back
 * through getInstrumentRow or getLivePattern. After most edits expectAddedStepsMatchRows
 * recomputes which live hits the baseline lacks and compares that with the model's addedSteps, so
 * the marks must agree with the rows after every single call, not only after a load. In the step
 * strings x, g and a read back as velocities 110, 70 and 127, a digit as that many hits of 110 and
 * brackets as a ratchet of sub-hits; rows shorter than 16 steps come back padded to 16.
 */
#include "engine/session/SessionModel.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A session model on a fresh, empty per-user folder.
struct FreshModel
{
    // Declared before model, so the temporary folder is constructed before the model and destroyed
    // after it.
    DravoTest::TemporaryHome home;
    SessionModel model;

    // Live and baseline rows from step strings; an empty string leaves the row out.
    void load (const std::map<int, std::string>& live, const std::map<int, std::string>& baseline)
    {
        // Both sides are replaced in one call, and the model is expected to rebuild addedSteps
        // from the pair, as AddedStepsAfterALoad checks.
        model.loadPatternWithBaseline (patternOf (live), patternOf (baseline), -1);
    }

    // Static so RevertingOneStep can build patterns, add per-step probabilities and load them
    // itself; name and section are fixed because no test here reads them.
    static Dravo::PatternData patternOf (const std::map<int, std::string>& rows)
    {
        Dravo::PatternData pattern;
        pattern.name = "Edit";
        pattern.section = "Tests";
        for (const auto& [row, steps] : rows)
            if (! steps.empty())
                pattern.instruments[row] = steps;
        return pattern;
    }
};

// The steps that must be marked as added: live hits inside the row that the baseline lacks.
SessionModel::StepSets expectedAddedSteps (const SessionModel& model)
{
    SessionModel::StepSets expected;
    for (const auto& [row, live] : model.rows)
    {
        // A step counts as a baseline hit only if the baseline row exists, is long enough to hold
        // the step and has velocity of at least 1 there; a 20-step live row over a 16-step
        // baseline has steps 16 to 19 judged against nothing, so any hit there is added.
        const auto baseline = model.baselineRows.find (row);
        for (int step = 0; step < live.stepCount; ++step)
        {
            const bool baselineHit
                = baseline != model.baselineRows.end() && step < baseline->second.stepCount && baseline->second.velocity[step] >= 1;
            // Only hits present in live are marked: a hit the baseline has and live lost is not an
            // added step.
            if (live.velocity[step] > 0 && ! baselineHit)
                expected[row].insert (step);
        }
    }
    return expected;
}

// Drops rows whose set is empty, since the model may keep an empty set for a row after its last
// mark goes while expectedAddedSteps never creates one; without this the maps could differ on
// empty keys alone.
SessionModel::StepSets withoutEmptyEntries (SessionModel::StepSets sets)
{
    for (auto entry = sets.begin(); entry != sets.end();)
        entry = entry->second.empty() ? sets.erase (entry) : std::next (entry);
    return sets;
}

void expectAddedStepsMatchRows (const SessionModel& model)
{
    EXPECT_EQ (withoutEmptyEntries (model.addedSteps), expectedAddedSteps (model));
}

bool isAdded (const SessionModel& model, int row, int step)
{
    // A row with no entry in addedSteps has no added steps.
    const auto found = model.addedSteps.find (row);
    return found != model.addedSteps.end() && found->second.count (step) > 0;
}
} // namespace

// Editing a row the model lacks makes it appear with 16 empty steps even when the edited step is
// out of range, as step 20 and step -1 show; nothing is written into it.
TEST (StepEditing, EditingAMissingRowCreatesASixteenStepRow)
{
    FreshModel f;
    ASSERT_FALSE (f.model.hasInstrumentRow (2));

    f.model.setStepVelocity (2, 20, 127);
    ASSERT_TRUE (f.model.hasInstrumentRow (2));
    EXPECT_EQ (f.model.getRowStepCount (2), 16);
    EXPECT_EQ (f.model.getLivePattern().instruments.at (2), "................");
    expectAddedStepsMatchRows (f.model);

    f.model.adjustStepRatchet (3, -1, 1);
    ASSERT_TRUE (f.model.hasInstrumentRow (3));
    EXPECT_EQ (f.model.getLivePattern().instruments.at (3), "................");

    // Row 4 has no baseline since FreshModel loads nothing, so the hit is marked as added.
    f.model.setStepVelocity (4, 5, 300); // not clamped
    EXPECT_EQ (f.model.getInstrumentRow (4).velocity[5], 300);
    EXPECT_TRUE (isAdded (f.model, 4, 5));
    expectAddedStepsMatchRows (f.model);
}

TEST (StepEditing, SettingAndClearingStepsFollowsTheBaseline)
{
    struct Case
    {
        int step;
        int velocity;
        int expectedVelocity;
        bool expectedAdded;
    };
    // Baseline and live start as "x.......": only step 0 has a baseline hit.
    const Case sequence[] = {
        { 4, 127, 127, true }, // an empty step on an empty baseline step is added
        { 4, 0, 0, false }, // clearing it removes the mark
        { 0, 70, 70, false }, // a step with a baseline hit is never marked
        { 0, 0, 0, false },     { 0, 127, 127, false }, { 6, 90, 90, true }, { 6, -5, 0, false }, // a negative velocity clears
        { 15, 110, 110, true }, { 16, 110, 0, false }, // beyond the row: nothing happens
    };

    FreshModel f;
    f.load ({ { 0, "x......." } }, { { 0, "x......." } });

    // One model runs the whole sequence, so each case starts from the state the previous one left.
    for (const auto& c : sequence)
    {
        SCOPED_TRACE ("step " + std::to_string (c.step) + " velocity " + std::to_string (c.velocity));
        f.model.setStepVelocity (0, c.step, c.velocity);
        // The velocity array is read only for steps inside the 16-step row; step 16 is checked
        // only through isAdded.
        if (c.step < 16)
        {
            EXPECT_EQ (f.model.getInstrumentRow (0).velocity[c.step], c.expectedVelocity);
        }
        EXPECT_EQ (isAdded (f.model, 0, c.step), c.expectedAdded);
        expectAddedStepsMatchRows (f.model);
    }
}

TEST (StepEditing, SettingAVelocityKeepsARatchetsSubHitsAndClearingDropsThem)
{
    FreshModel f;
    // Step 2 holds a ratchet of sub-hits 110, 70 and 127, and the baseline matches, so nothing
    // starts marked.
    f.load ({ { 1, "..[xga]" } }, { { 1, "..[xga]" } });

    // A new velocity on a ratchet changes the step's velocity but leaves its sub-hits and its
    // chance of 100 as they were.
    f.model.setStepVelocity (1, 2, 70);
    auto row = f.model.getInstrumentRow (1);
    EXPECT_EQ (row.velocity[2], 70);
    EXPECT_EQ (row.subHits[2], (std::vector<int> { 110, 70, 127 }));
    EXPECT_EQ (row.chance[2], 100);

    // Zero clears the sub-hits along with the velocity.
    f.model.setStepVelocity (1, 2, 0);
    row = f.model.getInstrumentRow (1);
    EXPECT_EQ (row.velocity[2], 0);
    EXPECT_TRUE (row.subHits[2].empty());
}

TEST (StepEditing, RatchetCountChanges)
{
    struct Case
    {
        const char* name;
        const char* steps; // live row 2; step 0 is edited
        const char* baseline; // baseline row 2, empty for none
        int delta;
        int expectedVelocity;
        std::vector<int> expectedSubHits;
        bool expectedAdded;
    };
    // Delta is added to the step's hit count, which stops at nine and clears the step below one.
    // An empty step's first hit is 110; a ratchet's velocity is its first sub-hit; growing repeats
    // that velocity, so [gxa] plus one gives 70, 110, 127, 70, and shrinking drops from the end. A
    // step stays unmarked only when the baseline has a hit at step 0, as with g over g and [ag]
    // over x, or when it is cleared.
    const Case cases[] = {
        { "one more on an empty step is a plain hit", ".", "", 1, 110, {}, true },
        { "two more on an empty step", ".", "", 2, 110, { 110, 110 }, true },
        { "one more on a ghost repeats its velocity", "g", "g", 1, 70, { 70, 70 }, false },
        { "growing keeps the old sub-hits first", "[gxa]", "", 1, 70, { 70, 110, 127, 70 }, true },
        { "one less keeps the first sub-hits", "[agx]", "", -1, 127, { 127, 70 }, true },
        { "two down to one is a plain hit of the same velocity", "[ag]", "x", -1, 127, {}, false },
        { "at most nine hits", "x", "", 20, 110, std::vector<int> (9, 110), true },
        { "below one clears the step", "x", "", -5, 0, {}, false },
        { "no change keeps the ratchet", "3", "", 0, 110, { 110, 110, 110 }, true },
        { "a silent bracket counts as empty", "[.x]", "", 2, 110, { 110, 110 }, true },
        { "a silent bracket becomes one plain hit", "[.x]", "", 1, 110, {}, true },
    };

    // Each case gets a fresh model, so no edit carries over into the next case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshModel f;
        // An empty baseline string leaves baseline row 2 out entirely.
        f.load ({ { 2, c.steps } }, { { 2, c.baseline } });

        f.model.adjustStepRatchet (2, 0, c.delta);
        const auto row = f.model.getInstrumentRow (2);
        EXPECT_EQ (row.velocity[0], c.expectedVelocity);
        EXPECT_EQ (row.subHits[0], c.expectedSubHits);
        EXPECT_EQ (row.chance[0], 100);
        EXPECT_EQ (isAdded (f.model, 2, 0), c.expectedAdded);
        expectAddedStepsMatchRows (f.model);
    }
}

TEST (StepEditing, RatchetOutsideTheRowChangesNothing)
{
    FreshModel f;
    f.load ({ { 2, "x" } }, { { 2, "x" } });
    // Step -1 lies before the row and 16, 31 and 32 lie past its 16 steps; none of them may grow
    // the row or touch step 0.
    for (const int step : { -1, 16, 31, 32 })
        f.model.adjustStepRatchet (2, step, 2);
    EXPECT_EQ (f.model.getLivePattern().instruments.at (2), "x...............");
}

TEST (StepEditing, RevertingOneStep)
{
    struct Case
    {
        const char* name;
        const char* live; // row 0, empty for none
        std::vector<int> liveChances;
        const char* baseline; // row 0, empty for none
        std::vector<int> baselineChances;
        int step;
        bool expectedResult;
        const char* expectedRow; // the live row 0 afterwards, empty for none
        int expectedChance;
    };
    // expectedResult is what revertStep returns, true only when the step differed. Ratchets
    // compare by their hits, so [x] equals x and [xx] equals 2, while [xg] against [xx] differs
    // and reverts to the baseline, written back as 2. A chance alone is a difference: 40 against
    // 70 returns true and restores 70. A missing live row comes back whole, not just step 4.
    const Case cases[] = {
        { "equal steps", "x...", {}, "x...", {}, 0, false, "x...............", 100 },
        { "a changed chance alone", "x...", { 40 }, "x...", { 70 }, 0, true, "x...............", 70 },
        { "a changed velocity", "a...", {}, "g...", {}, 0, true, "g...............", 100 },
        { "an added hit", "..x.", {}, "....", {}, 2, true, "................", 100 },
        { "a removed hit comes back", "....", {}, "[xga]", {}, 0, true, "[xga]...............", 100 },
        { "a single sub-hit equals a plain hit", "[x]...", {}, "x...", {}, 0, false, "x...............", 100 },
        { "two equal ratchet spellings", "[xx]", {}, "2", {}, 0, false, "2...............", 100 },
        { "different ratchets of equal velocity", "[xg]", {}, "[xx]", {}, 0, true, "2...............", 100 },
        { "a baseline row that is shorter",
          "..................x.",
          { 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 40 },
          "x...",
          {},
          18,
          true,
          "....................",
          100 },
        { "no baseline row", "....x", { 100, 100, 100, 100, 55 }, "", {}, 4, true, "................", 100 },
        { "a missing live row comes back whole", "", {}, "x...x.g.", {}, 4, true, "x...x.g.........", 100 },
        { "a missing row on both sides", "", {}, "", {}, 4, false, "", 100 },
        { "a step below the row", "x...", {}, "....", {}, -1, false, "x...............", 100 },
        { "a step past the last", "x...", {}, "....", {}, 32, false, "x...............", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshModel f;
        // Row 1 holds a hit on both sides, so each pattern keeps a row even when row 0 is left
        // out.
        auto live = FreshModel::patternOf ({ { 0, c.live }, { 1, "x" } });
        auto baseline = FreshModel::patternOf ({ { 0, c.baseline }, { 1, "x" } });
        // Probabilities are set only when a case gives them; other steps keep the chance of 100
        // the expectations assume.
        if (! c.liveChances.empty())
            live.probabilities[0] = c.liveChances;
        if (! c.baselineChances.empty())
            baseline.probabilities[0] = c.baselineChances;
        f.model.loadPatternWithBaseline (live, baseline, -1);

        EXPECT_EQ (f.model.revertStep (0, c.step), c.expectedResult);

        const auto after = f.model.getLivePattern();
        const auto row = after.instruments.find (0);
        // A row absent after the revert compares as the empty string, as in the case with no row
        // on either side.
        EXPECT_EQ (row != after.instruments.end() ? row->second : "", std::string (c.expectedRow));
        // Chance is read only for steps 0 to 31, leaving out the -1 and 32 cases.
        if (c.step >= 0 && c.step < 32)
        {
            EXPECT_EQ (f.model.getInstrumentRow (0).chance[c.step], c.expectedChance);
        }
        // Only a step that actually changed is checked for a cleared mark.
        if (c.expectedResult)
        {
            EXPECT_FALSE (isAdded (f.model, 0, c.step));
        }
        expectAddedStepsMatchRows (f.model);
    }
}

TEST (StepEditing, RevertingAnAddedStepRemovesItsMark)
{
    FreshModel f;
    f.load ({ { 0, "x..." } }, { { 0, "x..." } });

    // Three more hits on empty step 6 make a ratchet the baseline lacks, so it is marked;
    // reverting clears both the hits and the mark, and a second revert returns false because the
    // step now equals the baseline.
    f.model.adjustStepRatchet (0, 6, 3);
    ASSERT_TRUE (isAdded (f.model, 0, 6));
    EXPECT_TRUE (f.model.revertStep (0, 6));
    EXPECT_FALSE (isAdded (f.model, 0, 6));
    EXPECT_EQ (f.model.getLivePattern().instruments.at (0), "x...............");
    EXPECT_FALSE (f.model.revertStep (0, 6));
}

TEST (StepEditing, AddedStepsAfterALoad)
{
    FreshModel f;
    // Row 0 is longer than its baseline, row 2 has no baseline, row 1 lost a hit.
    f.load ({ { 0, "x...x...x...x...x..x" }, { 1, "....x..." }, { 2, "..g." } }, { { 0, "x..............." }, { 1, "....x...x..." } });

    // Row 0's hits at 16 and 19 lie past its 16-step baseline and 4, 8 and 12 are missing from it;
    // row 1's lost hit at step 8 marks nothing; row 2 has no baseline, so its ghost at step 2 is
    // marked.
    const SessionModel::StepSets expected { { 0, { 4, 8, 12, 16, 19 } }, { 2, { 2 } } };
    EXPECT_EQ (withoutEmptyEntries (f.model.addedSteps), expected);
    expectAddedStepsMatchRows (f.model);
}

TEST (StepEditing, MixedEditsKeepTheAddedStepsInStep)
{
    FreshModel f;
    f.load ({ { 0, "x...x...x...x..." }, { 1, "....x.......x..[xg]" }, { 4, "x.x.x.x.x.x.x.x." } },
            { { 0, "x.......x......." }, { 1, "....x.......x..." }, { 5, "..x." } });

    struct Edit
    {
        enum Kind
        {
            velocity,
            ratchet,
            revert
        } kind;
        int row;
        int step;
        int value;
    };
    // Edits mix rows on both sides (0, 1), live only (4), baseline only (5) and on neither (3);
    // step 15 of row 1 holds a two-hit ratchet the baseline lacks, and -2 clears it before it is
    // reverted.
    const Edit edits[] = {
        { Edit::velocity, 0, 2, 70 }, { Edit::ratchet, 1, 6, 2 },  { Edit::ratchet, 1, 4, 1 },    { Edit::velocity, 4, 1, 127 },
        { Edit::revert, 0, 4, 0 },    { Edit::ratchet, 0, 8, -1 }, { Edit::velocity, 5, 3, 110 }, { Edit::revert, 5, 2, 0 },
        { Edit::ratchet, 1, 15, -2 }, { Edit::revert, 1, 15, 0 },  { Edit::velocity, 3, 9, 90 },  { Edit::revert, 3, 9, 0 },
        { Edit::ratchet, 4, 0, -1 },  { Edit::revert, 4, 2, 0 },   { Edit::velocity, 0, 0, 0 },   { Edit::revert, 0, 0, 0 },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE ("row " + std::to_string (edit.row) + " step " + std::to_string (edit.step));
        if (edit.kind == Edit::velocity)
            f.model.setStepVelocity (edit.row, edit.step, edit.value);
        else if (edit.kind == Edit::ratchet)
            f.model.adjustStepRatchet (edit.row, edit.step, edit.value);
        else
            f.model.revertStep (edit.row, edit.step);
        // Checking after every edit makes a stale mark fail at the call that left it.
        expectAddedStepsMatchRows (f.model);
    }
}

TEST (StepEditing, StepUnderAPlayhead)
{
    struct Case
    {
        int row;
        double beat;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Each step is a quarter beat and the index wraps on the row's own step count, negative beats
    // counting back from the end. Row 0 has 16 steps: beat 1.3 is 5.2 steps, so step 5; beat
    // 1000.5 is 4002 steps, 4002 mod 16 = 2; beat -0.25 is step 15. Row 1 has 20 steps, so -0.01
    // is step 19 and 5.0 wraps to 0. A beat that is not finite gives step 0.
    const Case cases[] = {
        { 0, 0.0, 0 },    { 0, 3.99, 15 }, { 0, 4.0, 0 }, { 0, -0.25, 15 },   { 0, 1.3, 5 },
        { 0, 1000.5, 2 }, { 1, 4.5, 18 },  { 1, 5.0, 0 }, { 1, -0.01, 19 },   { 2, 31.0 * 0.25, 31 },
        { 2, 8.0, 0 },    { 3, 2.0, 8 },   { 3, nan, 0 }, { 3, infinity, 0 }, { 3, -infinity, 0 },
    };

    FreshModel f;
    f.load ({ { 0, "x" }, { 1, "...................." }, { 2, std::string (32, 'x') } }, {});
    ASSERT_FALSE (f.model.hasInstrumentRow (3)); // a missing row has 16 steps

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("row " + std::to_string (c.row) + " beat " + std::to_string (c.beat));
        EXPECT_EQ (f.model.getStepIndexAtBeat (c.row, c.beat), c.expected);
    }
}
