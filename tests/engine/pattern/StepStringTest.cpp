/*
 * Tests the text form of an instrument row. A table of step strings is parsed into step count,
 * per-step velocity, sub-hits and chance, and each parsed row is written back. Further tests check
 * how the writer quantises velocities, that arbitrary bytes parse to a bounded row, and that
 * counting steps agrees with parsing. The last tests cover how a PatternData fills a row's chances
 * and how PatternData equality works.
 */
#include "engine/pattern/PatternData.h"

#include <gtest/gtest.h>

using namespace Dravo;

namespace
{
// Builds the run of rest characters that pads the expected written rows.
std::string dots (int n) { return std::string ((size_t) n, '.'); }
} // namespace

TEST (StepString, ReadsStepsRatchetsAndGroups)
{
    struct Case
    {
        std::string text;
        int stepCount;
        int step; // the step to look at
        int velocity;
        std::vector<int> subHits;
        std::string written; // what the writer makes of the parsed row
    };
    // Cases traced: empty text gives 16 steps of rests. Letters map to x 110, g 70 and a or A 127,
    // and 'A' is written back lowercase. Digit 3 is three 110 hits written back as "3". A bracket
    // group is one step of sub-hits. "[x]" and the unclosed "[x" collapse to "x", and "[.x]"
    // (velocity 0) is written as a rest. "[]x" puts x on step 1, so an empty group still takes a
    // step. In "01 |x", x lands on step 4. Forty x's are capped at 32 steps.
    const Case cases[] = {
        { "", 16, 0, 0, {}, dots (16) },
        { "x...", 16, 0, 110, {}, "x" + dots (15) },
        { "g", 16, 0, 70, {}, "g" + dots (15) },
        { "A", 16, 0, 127, {}, "a" + dots (15) },
        { "3", 16, 0, 110, { 110, 110, 110 }, "3" + dots (15) },
        { "[xga]", 16, 0, 110, { 110, 70, 127 }, "[xga]" + dots (15) },
        { "[.x]", 16, 0, 0, { 0, 110 }, dots (16) },
        { "[]x", 16, 1, 110, {}, ".x" + dots (14) },
        { "[x", 16, 0, 110, { 110 }, "x" + dots (15) },
        { "[x]", 16, 0, 110, { 110 }, "x" + dots (15) },
        { "[aa]", 16, 0, 127, { 127, 127 }, "[aa]" + dots (15) },
        { "[xxxxxxxxxx]", 16, 0, 110, std::vector<int> (10, 110), "[xxxxxxxxxx]" + dots (15) },
        { "01 |x", 16, 4, 110, {}, "....x" + dots (11) },
        { std::string (20, 'x'), 20, 19, 110, {}, std::string (20, 'x') },
        { std::string (40, 'x'), 32, 31, 110, {}, std::string (32, 'x') },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto row = parseInstrumentRow (c.text);
        EXPECT_EQ (row.stepCount, c.stepCount);
        EXPECT_EQ (row.velocity[c.step], c.velocity);
        EXPECT_EQ (row.subHits[c.step], c.subHits);
        // A bare parse leaves every chance at 100.
        for (int step = 0; step < maxRowSteps; ++step)
            EXPECT_EQ (row.chance[step], 100);
        EXPECT_EQ (formatInstrumentRow (row), c.written);
    }
}

TEST (StepString, WriterQuantisesVelocities)
{
    InstrumentRow row;
    // Traced against the expected text: 99 and 1 give 'g', 100 and 119 give 'x', 120 gives 'a',
    // and 0 and -5 give rests. Step 8's group writes 127, 0, 50, 110 as "[a.gx]". Only nine steps
    // are set yet sixteen are written, so a default row holds 16 steps.
    const int velocities[] = { 99, 100, 119, 120, 1, 0, -5 };
    for (int k = 0; k < 7; ++k)
        row.velocity[k] = velocities[k];
    row.subHits[5] = { 110, 110 }; // no velocity: the sub-hits are not written
    row.velocity[8] = 90;
    row.subHits[8] = { 127, 0, 50, 110 };

    EXPECT_EQ (formatInstrumentRow (row), "gxxag..." + std::string ("[a.gx]") + dots (7));
}

TEST (StepString, AnyBytesParseWithoutHarm)
{
    std::string noise;
    // Because 131 is odd, every run of 256 values of i yields each byte value once.
    for (int i = 0; i < 100000; ++i)
        noise += (char) (i * 131 % 256);
    const auto row = parseInstrumentRow (noise);
    EXPECT_GE (row.stepCount, 16);
    EXPECT_LE (row.stepCount, 32);

    // An unclosed group takes the rest of a huge text as one step, which keeps the bounded number
    // of sub-hits.
    const auto group = parseInstrumentRow ("[" + std::string (50000, 'x'));
    // Sub-hits stop at maxSubHitsPerStep, and the whole text is still a single step, so the count
    // stays at the 16 minimum.
    EXPECT_EQ (group.subHits[0].size(), (size_t) maxSubHitsPerStep);
    EXPECT_EQ (group.stepCount, 16);
}

// The count alone must be the parse's, for every text the reader may hold.
TEST (StepString, CountingStepsAgreesWithTheParse)
{
    std::string noise;
    for (int i = 0; i < 3000; ++i)
        noise += (char) (i * 131 % 256);
    // The texts include stray and unclosed brackets, an embedded NUL, multi-byte UTF-8 and random
    // bytes.
    const std::string texts[] = { "",
                                  "x",
                                  "x...x...x...x...",
                                  "x...x...x...x...x",
                                  std::string (40, 'x'),
                                  "x[xx]x2..g.G.a.A...",
                                  "[aga]..........[x.x]....",
                                  "[" + std::string (50, 'x') + "]x",
                                  "[xx",
                                  "]x[",
                                  "[]x",
                                  "x]]]]",
                                  "x x x",
                                  std::string ("x\0[x]", 5),
                                  "\xc3\xa9\xe2\x99\xaa[\xc3\xa9]",
                                  noise,
                                  noise.substr (100, 40) };
    for (const auto& text : texts)
        EXPECT_EQ (countInstrumentRowSteps (text), parseInstrumentRow (text).stepCount) << text;
}

TEST (PatternRecord, ParsedRowTakesChancesOfThePattern)
{
    PatternData pattern;
    pattern.instruments[1] = "x.x.";
    // Forty chances of 55 are enough to cover every one of the maxRowSteps steps checked below.
    pattern.probabilities[1] = std::vector<int> (40, 55);
    // Only the first three chances are given; later steps keep 100.
    pattern.probabilities[2] = { 10, 20, 30 };

    const auto snare = pattern.getInstrumentRow (1);
    // In "x.x.", step 2 is an 'x', so it has velocity 110.
    EXPECT_EQ (snare.velocity[2], 110);
    for (int step = 0; step < maxRowSteps; ++step)
        EXPECT_EQ (snare.chance[step], 55);

    const auto missing = pattern.getInstrumentRow (2); // chances without steps still apply
    EXPECT_EQ (missing.stepCount, 16);
    EXPECT_EQ (missing.chance[0], 10);
    EXPECT_EQ (missing.chance[2], 30);
    EXPECT_EQ (missing.chance[3], 100);
    for (int step = 0; step < maxRowSteps; ++step)
        EXPECT_EQ (missing.velocity[step], 0);
}

TEST (PatternRecord, EqualityComparesEveryField)
{
    PatternData base;
    base.name = "Beat";
    base.tags = { "a", "b" };
    base.instruments[0] = "x...";

    auto sameCopy = base;
    EXPECT_EQ (sameCopy, base);

    auto otherRepeat = base;
    otherRepeat.repeatCount = 2;
    EXPECT_NE (otherRepeat, base);

    auto otherTagOrder = base;
    // The same tags in another order compare unequal, so tags are compared in order.
    otherTagOrder.tags = { "b", "a" };
    EXPECT_NE (otherTagOrder, base);

    auto otherLayers = base;
    // Note layers take part in the comparison too.
    otherLayers.noteLayers[0] = { 36 };
    EXPECT_NE (otherLayers, base);
}
