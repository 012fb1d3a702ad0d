// Expected step strings and hashes were computed by a separate model of the fill's rules, not by
// this code base.
#include "engine/session/SessionModel.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using Rows = std::map<int, std::string>;

// Sets only section, name and rows; every other field keeps PatternData's defaults.
Dravo::PatternData makePattern (const std::string& category, const std::string& name, const Rows& rows)
{
    Dravo::PatternData pattern;
    pattern.section = category;
    pattern.name = name;
    pattern.instruments = rows;
    return pattern;
}

// Varies a one-row pattern in section "Test" and returns the varied text of that row. at() throws
// std::out_of_range if the variation drops the row.
std::string varyRow (const std::string& name, int row, const std::string& steps)
{
    return SessionModel::makeChaosVariation (makePattern ("Test", name, { { row, steps } })).instruments.at (row);
}

// The name is part of the hashed key, so each take number gives a different fill of the same row.
std::string takeName (int i) { return "Take " + std::to_string (i); }

// Two steps match when their velocity and sub-hit list match. Chance is not compared.
bool sameStep (const Dravo::InstrumentRow& a, const Dravo::InstrumentRow& b, int step)
{
    return a.velocity[step] == b.velocity[step] && a.subHits[step] == b.subHits[step];
}

// Renders each parsed row back to text so row maps can be compared as strings.
Rows formatRows (const SessionModel::RowMap& rows)
{
    Rows text;
    for (const auto& [row, parsed] : rows)
        text[row] = Dravo::formatInstrumentRow (parsed);
    return text;
}

// Drops rows whose step set is empty, so comparisons see only rows that have steps, whether or not
// the model keeps empty entries.
SessionModel::StepSets withoutEmptyEntries (SessionModel::StepSets sets)
{
    for (auto entry = sets.begin(); entry != sets.end();)
        entry = entry->second.empty() ? sets.erase (entry) : std::next (entry);
    return sets;
}

// A session model on a fresh, empty per-user folder.
struct FreshModel
{
    DravoTest::TemporaryHome home;
    SessionModel model;
};

// Four 16-step rows: hits every four steps on row 0, accents at 4 and 12 on row 1, every other
// step on row 4, and the off-beats on row 5.
const Rows deepBaseline { { 0, "x...x...x...x..." }, { 1, "....a.......a..." }, { 4, "x.x.x.x.x.x.x.x." }, { 5, "..x...x...x...x." } };
} // namespace

TEST (ChaoticFill, HashOfTheKeyText)
{
    struct Case
    {
        const char* category;
        const char* name;
        int row;
        const char* steps;
        int step;
        int salt;
        juce::uint32 expected;
    };
    // The expected hashes pin the exact key text. Any change to how category, name, row, steps,
    // step or salt are joined changes every fill below.
    const Case cases[] = {
        { "House", "Deep", 1, "....a.......a...", 13, 81, 226021797u },
        { "", "", 0, "", 0, 0, 2838347465u },
        { "Funk", "Neg", -1, "x...", -3, 81, 3616495520u }, // signed decimals
        { "Latin \xe2\x80\x93 Groove", "Caf\xc3\xa9 Cr\xc3\xa8me", 0, "x..x..x...x.....", 7, 103, 3959337151u }, // UTF-8 bytes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SessionModel::chaosHash (makePattern (c.category, c.name, {}), c.row, c.steps, c.step, c.salt), c.expected);
    }
}

TEST (ChaoticFill, FigureTable)
{
    struct Case
    {
        juce::uint32 selector;
        int accent;
        std::vector<int> expected;
    };
    // Each case gives the accent velocity as 127 or 110, and the ghost is 70. The selector picks
    // one of six figures modulo 6. For example, 10 mod 6 = 4 gives the same four hits as selector
    // 4, and 4294967295 mod 6 = 3 gives accent, ghost, accent as selector 3 does, here with accent
    // 110.
    const Case cases[] = {
        { 0, 127, { 70, 127 } },           { 1, 127, { 127, 70 } },
        { 2, 127, { 70, 70, 127 } },       { 3, 127, { 127, 70, 127 } },
        { 4, 127, { 70, 127, 70, 127 } },  { 5, 127, { 70, 70, 127, 70, 127 } },
        { 10, 127, { 70, 127, 70, 127 } }, { 4294967295u, 110, { 110, 70, 110 } }, // the selector is taken modulo 6 as unsigned
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selector);
        auto row = Dravo::parseInstrumentRow ("x.x.");
        // The figure goes on step 2. Its first hit becomes the step's velocity and the chance
        // becomes 100, while step 0 stays as parsed.
        SessionModel::applyChaosFigure (row, 2, c.accent, 70, c.selector);
        EXPECT_EQ (row.subHits[2], c.expected);
        EXPECT_EQ (row.velocity[2], c.expected.front());
        EXPECT_EQ (row.chance[2], 100);
        EXPECT_TRUE (sameStep (row, Dravo::parseInstrumentRow ("x.x."), 0));
    }
}

TEST (ChaoticFill, StepWritersLeaveStepsOutsideTheRowAlone)
{
    // A 17-step row, so 16 is the last valid step index.
    const auto before = Dravo::parseInstrumentRow ("x...............x");
    auto row = before;

    // Steps -1, 17, 31 and 32 lie outside the 17 steps, so both writers ignore them. Step 31 also
    // shows that storage beyond stepCount stays 0.
    for (const int step : { -1, 17, 31, 32 })
    {
        SessionModel::setRowStepHits (row, step, { 127, 127 });
        SessionModel::clearRowStep (row, step);
    }
    // An empty hit list on step 0 leaves its hit as it was.
    SessionModel::setRowStepHits (row, 0, {});
    EXPECT_EQ (Dravo::formatInstrumentRow (row), Dravo::formatInstrumentRow (before));
    EXPECT_EQ (row.velocity[31], 0);

    // Two hits render as a bracketed group, with 70 printed as g and 127 as a.
    SessionModel::setRowStepHits (row, 16, { 70, 127 });
    EXPECT_EQ (Dravo::formatInstrumentRow (row), "x...............[ga]");
    // Clearing turns the step into a rest. The row keeps its 17 steps.
    SessionModel::clearRowStep (row, 16);
    EXPECT_EQ (Dravo::formatInstrumentRow (row), "x................");
}

TEST (ChaoticFill, NameGetsTheSuffixOnce)
{
    // " - Chaos" is appended unless the name already ends with that text in any letter case.
    // "Shuffle-Chaos" lacks the spaced dash, so it still gets the suffix.
    const std::pair<const char*, const char*> cases[] = {
        { "Shuffle", "Shuffle - Chaos" },
        { "Shuffle - CHAOS", "Shuffle - CHAOS" },
        { "Shuffle - chaos", "Shuffle - chaos" },
        { "Shuffle-Chaos", "Shuffle-Chaos - Chaos" },
        { "Chaos", "Chaos - Chaos" },
        { "", " - Chaos" },
        { "Caf\xc3\xa9 - Chaos", "Caf\xc3\xa9 - Chaos" },
    };

    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (SessionModel::makeChaosVariation (makePattern ("Funk", name, { { 0, "x...x..." } })).name, expected);
    }
}

TEST (ChaoticFill, VariationsOfWholePatterns)
{
    struct Case
    {
        const char* category;
        const char* name;
        Rows rows;
        Rows expected;
    };
    // Worked from the first case: row 4's hit at 12 becomes the figure gxgx and its hit at 14 is
    // dropped, and row 5's hit at 14 becomes xgx. Row 0 gains a ghost at 14, row 1 gains an accent
    // at 13 and a ghost at 15, and steps 0 to 11 are unchanged everywhere.
    const Case cases[] = {
        { "House",
          "Deep",
          deepBaseline,
          { { 0, "x...x...x...x.g." }, { 1, "....a.......aa.g" }, { 4, "x.x.x.x.x.x.[gxgx]..." }, { 5, "..x...x...x...[xgx]." } } },
        { "Breaks",
          "Amen Cut", // a dense hi-hat and every row
          { { 0, "x.x.......x....." },
            { 1, "....a..g.g.a..g." },
            { 2, "..........x.x.x." },
            { 3, "...............x" },
            { 4, "xxxxxxxxxxxxxxxx" },
            { 5, "..............a." } },
          { { 0, "x.x.......x....g" },
            { 1, "....a..g.g.a.g[ag]g" },
            { 2, "..........x....g" },
            { 3, "..............gx" },
            { 4, "xxxxxxxxxxxx[xg].[ggxgx]x" },
            { 5, "...............a" } } },
        { "Odd Meters",
          "Long", // 32, 20 and 17 steps
          { { 0, "x.......x.......x.......x......." },
            { 1, "....a.......a......." },
            { 2, "x..x..x..x..x..x." },
            { 4, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." } },
          { { 0, "x.......x.......x.......[gxgx]......." },
            { 1, "....a.......a....g.." },
            { 2, "x..x..x..x..xg.[gxgx]." },
            { 4, "x.x.x.x.x.x.x.x.x.x.x.x...[gxgx]...[xgx]." } } },
        { "Rolls",
          "Ratchets", // brackets, digits, stray characters and a silent bracket
          { { 1, "....a.......a.[xga]3" }, { 2, "x...x...x...x.3." }, { 3, "x|..x|.." }, { 5, "[.x]..............x" } },
          { { 1, "....a.......a.[xga]." }, { 2, "x...x...x..g[xgx]g3." }, { 3, "x...x........g.." }, { 5, "...............x" } } },
        { "Latin \xe2\x80\x93 Groove",
          "Caf\xc3\xa9 Cr\xc3\xa8me",
          { { 0, "x..x..x...x....." }, { 1, "....x.......x..x" } },
          { { 0, "x..x..x...x..g.." }, { 1, "....x......gx.g[ggxgx]" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto pattern = makePattern (c.category, c.name, c.rows);
        EXPECT_EQ (SessionModel::makeChaosVariation (pattern).instruments, c.expected);
    }
}

TEST (ChaoticFill, RowsThatTakeASpecialPath)
{
    struct Case
    {
        const char* path;
        int take;
        int row;
        const char* steps;
        const char* expected;
    };
    // Each take number is one whose hash reaches the path its text names, so renaming a take or
    // changing the hash moves a case off its path.
    const Case cases[] = {
        { "nothing changed, only the anchor in the tail: the last-resort ghost softens it", 2, 1, "....a.......a...", "....a.......g..." },
        { "nothing changed, only the anchor in the tail: the last-resort ghost beside it", 0, 1, "....a.......a...", "....a.......a.g." },
        { "nothing changed: the forced figure on the one free tail hit", 0, 1, "....a.......a.x.", "....a.......a.[gga]." },
        { "every hit dropped: one accent back in the tail", 0, 4, ".............x.x", "...............x" },
        { "17 steps: the snare before the tail becomes a figure", 4, 1, "....a.......a....", "....a.......[gga]...." },
        { "a ratchet in the tail can be dropped", 12, 2, "x...x...x...x.3.", "x...x...x......." },
        { "the forced figure may land on a ratchet", 24, 2, "x...x...x...x.3.", "x...x...x...x.[ggx]." },
        { "a row without hits keeps its text", 0, 1, "................", "................" },
        { "an empty text stays empty", 0, 3, "", "" },
        { "stray characters without hits stay as written", 0, 5, "0|1 ", "0|1 " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (varyRow (takeName (c.take), c.row, c.steps), c.expected);
    }
}

TEST (ChaoticFill, OnlyTheTailAndTheStepBeforeItChange)
{
    struct Case
    {
        int row;
        std::string steps;
        int firstChangeable; // the tail start, one earlier for rows 1 to 3
    };
    // The tail is the last quarter of the steps, rounded down: 16 steps start it at 12, 20 at 15,
    // 21 at 16 and 32 at 24. Rows 1 to 3 may also change the step just before it.
    const Case cases[] = {
        { 4, "x.x.x.x.x.x.x.x.", 12 },
        { 1, "....x..g....x.x.", 11 },
        { 0, std::string (32, 'x'), 24 },
        { 2, "x.x.x.x.x.x.x.x.x.x.", 14 },
        { 1, std::string ("g...g...g...g...g...g...g...g..."), 23 },
        { 0, "xxxxxxxxxxxxxxxxxxxx", 15 },
        { 5, "..x...x...x...x...x..", 16 },
    };

    for (const auto& c : cases)
    {
        const auto before = Dravo::parseInstrumentRow (c.steps);
        // Forty takes give forty different hashes, and every one must leave the head of the row
        // untouched.
        for (int take = 0; take < 40; ++take)
        {
            SCOPED_TRACE (c.steps + " " + takeName (take));
            const auto after = Dravo::parseInstrumentRow (varyRow (takeName (take), c.row, c.steps));
            EXPECT_EQ (after.stepCount, before.stepCount);
            for (int step = 0; step < c.firstChangeable; ++step)
                EXPECT_TRUE (sameStep (after, before, step)) << "step " << step;
        }
    }
}

TEST (ChaoticFill, StepRulesLeaveTheSnareAnchorAlone)
{
    // A free tail hit at 15 means the forced change never needs the anchor at 12.
    for (int take = 0; take < 40; ++take)
    {
        SCOPED_TRACE (takeName (take));
        const auto after = Dravo::parseInstrumentRow (varyRow (takeName (take), 1, "....a.......a..a"));
        // Both accents keep velocity 127 and the anchor at 12 gets no sub-hits, so it is never
        // turned into a figure.
        EXPECT_EQ (after.velocity[4], 127);
        EXPECT_EQ (after.velocity[12], 127);
        EXPECT_TRUE (after.subHits[12].empty());
    }
}

TEST (ChaoticFill, TheSamePatternGetsTheSameFill)
{
    const auto pattern = makePattern ("House", "Deep", deepBaseline);
    const auto first = SessionModel::makeChaosVariation (pattern);
    // Calling twice on one pattern gives equal results, so a fill can be produced again from the
    // same pattern.
    EXPECT_EQ (SessionModel::makeChaosVariation (pattern), first);

    // Both the name and the section feed the hash, so changing either one changes the rows.
    auto renamed = pattern;
    renamed.name = "Deeper";
    EXPECT_NE (SessionModel::makeChaosVariation (renamed).instruments, first.instruments);

    auto moved = pattern;
    moved.section = "Tech House";
    EXPECT_NE (SessionModel::makeChaosVariation (moved).instruments, first.instruments);

    // A name that already ends in the suffix keeps it and is hashed as it is.
    auto suffixed = pattern;
    suffixed.name = "Deep - Chaos";
    const auto again = SessionModel::makeChaosVariation (suffixed);
    EXPECT_EQ (again.name, "Deep - Chaos");
    // These rows differ from the fill of plain "Deep", which shows that the suffixed name is
    // hashed as written.
    EXPECT_EQ (
        again.instruments,
        (Rows { { 0, "x...x...x...[ggxgx]..." }, { 1, "....a.......a.g." }, { 4, "x.x.x.x.x.x.x.[xg]." }, { 5, "..x...x...x...g." } }));
}

TEST (ChaoticFill, EverythingButTheRowsAndNameIsKept)
{
    auto pattern = makePattern ("House", "Deep", deepBaseline);
    pattern.tags = { "club", "four" };
    pattern.probabilities = { { 1, { 50, 100, 100, 100, 80 } } };
    pattern.clockDivisions = { { 4, 3 } };
    pattern.noteLayers = { { 0, { 36, 35 } } };
    pattern.noteMappings = { { 0, 36 } };
    pattern.repeatCount = 3;
    pattern.instruments[7] = "x..."; // outside the six rows: no constants, left alone

    // Only the name and the six known rows differ from the input. Tags, probabilities, clock
    // divisions, note layers, mappings and repeat count come through unchanged.
    auto expected = pattern;
    expected.name = "Deep - Chaos";
    expected.instruments = {
        { 0, "x...x...x...x.g." }, { 1, "....a.......aa.g" }, { 4, "x.x.x.x.x.x.[gxgx]..." }, { 5, "..x...x...x...[xgx]." }, { 7, "x..." }
    };
    EXPECT_EQ (SessionModel::makeChaosVariation (pattern), expected);
}

TEST (SessionFill, TurningOnWithoutRowsFails)
{
    FreshModel f;
    EXPECT_FALSE (f.model.hasActiveRows());
    // With no row that has hits, turning fill on fails and saves no base. The model still holds
    // its initial pattern, named Init.
    EXPECT_FALSE (f.model.setFillMode (true));
    EXPECT_FALSE (f.model.isFillMode());
    EXPECT_FALSE (f.model.getFillBasePattern().has_value());
    EXPECT_EQ (f.model.getLivePattern().name, "Init");

    EXPECT_TRUE (f.model.setFillMode (false)); // already off
    EXPECT_FALSE (f.model.isFillMode());
}

TEST (SessionFill, OnVariesLiveAndBaselineSeparatelyAndOffRestoresBoth)
{
    FreshModel f;
    auto live = makePattern ("House", "Deep", deepBaseline);
    live.instruments[0] = "x...x...x...x..x"; // the user added the last kick
    live.repeatCount = 2;
    // The live pattern differs from its baseline only by the hit at step 15 of row 0, and it is
    // loaded at library index 3.
    f.model.loadPatternWithBaseline (live, makePattern ("House", "Deep", deepBaseline), 3);

    const auto& snareChoices = f.model.getNoteChoices (1);
    ASSERT_GE (snareChoices.size(), 2u);
    // Choosing another note for row 1 changes the note layers, which fill mode must carry over
    // unchanged.
    f.model.setInstrumentNote (1, snareChoices[1].note);

    const auto livePattern = f.model.getLivePattern();
    const auto baselineText = formatRows (f.model.baselineRows);
    const auto layers = f.model.getNoteLayers();
    const auto baselineLayers = f.model.baselineNoteLayers;
    const auto added = f.model.addedSteps;
    // addedSteps holds the steps the live pattern has beyond its baseline, here only row 0 step
    // 15.
    ASSERT_EQ (withoutEmptyEntries (added), (SessionModel::StepSets { { 0, { 15 } } }));

    ASSERT_TRUE (f.model.setFillMode (true));
    EXPECT_TRUE (f.model.isFillMode());
    EXPECT_TRUE (f.model.hasActiveRows());
    // The unvaried live pattern is saved as the fill base, to be restored on turning off.
    EXPECT_EQ (f.model.getFillBasePattern(), livePattern);
    EXPECT_EQ (f.model.patternName, "Deep - Chaos");
    EXPECT_EQ (f.model.patternCategory, "House");
    EXPECT_EQ (f.model.libraryIndex, 3);
    EXPECT_EQ (f.model.repeatCount, 2);
    EXPECT_EQ (f.model.getNoteLayers(), layers);

    // Live and baseline are varied on their own. They differ only in row 0, where the live row's
    // own hit at 15 becomes a figure and the baseline gains a ghost at 14.
    const Rows variedLive {
        { 0, "x...x...x...x..[ggxgx]" }, { 1, "....a.......aa.g" }, { 4, "x.x.x.x.x.x.[gxgx]..." }, { 5, "..x...x...x...[xgx]." }
    };
    const Rows variedBaseline {
        { 0, "x...x...x...x.g." }, { 1, "....a.......aa.g" }, { 4, "x.x.x.x.x.x.[gxgx]..." }, { 5, "..x...x...x...[xgx]." }
    };
    EXPECT_EQ (f.model.getLivePattern().instruments, variedLive);
    EXPECT_EQ (formatRows (f.model.baselineRows), variedBaseline);
    // fillAddedSteps lists, per row, the steps where the varied live pattern sounds something
    // other than the unvaried one. Dropped hits, such as row 4 step 14, are not listed.
    EXPECT_EQ (withoutEmptyEntries (f.model.fillAddedSteps),
               (SessionModel::StepSets { { 0, { 15 } }, { 1, { 13, 15 } }, { 4, { 12 } }, { 5, { 14 } } }));
    // addedSteps still holds only the user's own difference from the baseline.
    EXPECT_EQ (withoutEmptyEntries (f.model.addedSteps), (SessionModel::StepSets { { 0, { 15 } } }));

    const auto variedPattern = f.model.getLivePattern();
    EXPECT_TRUE (f.model.setFillMode (true)); // already on: nothing changes
    EXPECT_EQ (f.model.getLivePattern(), variedPattern);
    EXPECT_EQ (f.model.getFillBasePattern(), livePattern);

    // Turning off restores the live pattern, baseline, note layers and addedSteps exactly, clears
    // every piece of fill state, and keeps the library index.
    ASSERT_TRUE (f.model.setFillMode (false));
    EXPECT_FALSE (f.model.isFillMode());
    EXPECT_EQ (f.model.getLivePattern(), livePattern);
    EXPECT_EQ (formatRows (f.model.baselineRows), baselineText);
    EXPECT_EQ (f.model.getNoteLayers(), layers);
    EXPECT_EQ (f.model.baselineNoteLayers, baselineLayers);
    EXPECT_EQ (f.model.addedSteps, added);
    EXPECT_TRUE (f.model.fillAddedSteps.empty());
    EXPECT_FALSE (f.model.getFillBasePattern().has_value());
    EXPECT_FALSE (f.model.fillBaselinePattern.has_value());
    EXPECT_EQ (f.model.libraryIndex, 3);
}

TEST (SessionFill, EditsMadeWhileOnAreDiscardedWhenTurnedOff)
{
    FreshModel f;
    f.model.loadPattern (makePattern ("House", "Deep", deepBaseline));
    const auto before = f.model.getLivePattern();

    ASSERT_TRUE (f.model.setFillMode (true));
    // These edits while fill is on include one on row 2, which the pattern did not have before.
    f.model.setStepVelocity (2, 3, 127);
    f.model.adjustStepRatchet (0, 4, 2);
    f.model.setStepVelocity (5, 14, 0);
    EXPECT_TRUE (f.model.revertStep (5, 14)); // back to the varied baseline, a figure
    EXPECT_EQ (f.model.getLivePattern().instruments.at (5), "..x...x...x...[xgx].");

    ASSERT_TRUE (f.model.setFillMode (false));
    // Turning off restores the saved base, so every edit made while on, including the new row 2,
    // is gone.
    EXPECT_EQ (f.model.getLivePattern(), before);
    EXPECT_FALSE (f.model.hasInstrumentRow (2));
}

TEST (SessionFill, LoadingWhileOnVariesTheLoadedPattern)
{
    FreshModel f;
    f.model.loadPattern (makePattern ("House", "Deep", deepBaseline));
    ASSERT_TRUE (f.model.setFillMode (true));

    const auto second = makePattern ("Funk", "Second", { { 2, "x.x.x.x.x.x.x.x." }, { 3, "....x.......x..." } });
    // Loading while on keeps fill on and varies the new pattern. With no baseline given, live and
    // baseline start equal and are varied alike.
    f.model.loadPatternWithBaseline (second, std::nullopt, -1);
    EXPECT_TRUE (f.model.isFillMode());
    EXPECT_EQ (f.model.patternName, "Second - Chaos");
    EXPECT_EQ (f.model.getLivePattern().instruments, (Rows { { 2, "x.x.x.x.x.xg[ggx]gxg" }, { 3, "....x.......xggg" } }));
    ASSERT_TRUE (f.model.getFillBasePattern().has_value());
    EXPECT_EQ (f.model.getFillBasePattern()->instruments, second.instruments);
    EXPECT_EQ (f.model.getFillBasePattern()->name, "Second");
    EXPECT_EQ (withoutEmptyEntries (f.model.fillAddedSteps), (SessionModel::StepSets { { 2, { 11, 12, 13, 15 } }, { 3, { 13, 14, 15 } } }));
    EXPECT_TRUE (withoutEmptyEntries (f.model.addedSteps).empty()); // live and baseline vary alike

    ASSERT_TRUE (f.model.setFillMode (false));
    EXPECT_EQ (f.model.getLivePattern().instruments, second.instruments);
    EXPECT_EQ (f.model.patternName, "Second");

    ASSERT_TRUE (f.model.setFillMode (true));
    // A pattern with no rows cannot be varied, so loading it turns fill off and clears all fill
    // state.
    f.model.loadPattern (makePattern ("Funk", "Silence", {}));
    EXPECT_FALSE (f.model.isFillMode());
    EXPECT_FALSE (f.model.getFillBasePattern().has_value());
    EXPECT_FALSE (f.model.fillBaselinePattern.has_value());
    EXPECT_TRUE (f.model.fillAddedSteps.empty());
    EXPECT_EQ (f.model.patternName, "Silence");
    EXPECT_FALSE (f.model.hasActiveRows());
}

TEST (SessionFill, LoadingWithoutRefreshKeepsTheLoadedPatternUnvaried)
{
    FreshModel f;
    f.model.loadPattern (makePattern ("House", "Deep", deepBaseline));
    ASSERT_TRUE (f.model.setFillMode (true));

    const auto second = makePattern ("Funk", "Second", { { 2, "x.x.x.x.x.x.x.x." } });
    {
        // The call runs while the model's lock is held, as the tests do for each direct state
        // access. With false as the last argument, the loaded pattern stays unvaried even though
        // fill is on.
        const juce::SpinLock::ScopedLockType scoped (f.model.lock);
        f.model.loadPatternState (second, std::nullopt, -1, false);
    }
    EXPECT_EQ (f.model.getLivePattern().instruments, second.instruments);
    EXPECT_EQ (f.model.patternName, "Second");
}

TEST (SessionFill, ActiveRowsFollowTheSavedBaseWhileOn)
{
    FreshModel f;
    f.model.loadPattern (makePattern ("House", "Deep", deepBaseline));
    EXPECT_TRUE (f.model.hasActiveRows());
    ASSERT_TRUE (f.model.setFillMode (true));

    {
        const juce::SpinLock::ScopedLockType scoped (f.model.lock);
        // Clearing the rows directly leaves the live pattern with no hits. hasActiveRows still
        // answers true, because while fill is on it looks at the saved base.
        f.model.rows.clear();
    }
    EXPECT_TRUE (f.model.hasActiveRows());
}
