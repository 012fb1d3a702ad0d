// A bracketed step keeps at most maxSubHitsPerStep sub-hits, so that no step string from outside
// can make the audio thread render more than that many hits for one step.
#include "engine/pattern/PatternData.h"

#include <gtest/gtest.h>

using namespace Dravo;

TEST (SubHitBound, ReaderKeepsTheFirstSixtyFourSubHitsAndReadsOnAfterTheGroup)
{
    static_assert (maxSubHitsPerStep == 64);

    struct Case
    {
        int subHits; // in the bracketed group of step 0
        bool closed; // the group has its ']'; after it comes an 'x' for step 1
    };
    const Case cases[] = { { 8, true }, { 9, true }, { 64, true }, { 65, true }, { 200000, true }, { 65, false }, { 200000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.subHits) + (c.closed ? " closed" : " open"));

        // The sub-hits that may be kept alternate 'g' and 'x'; every one beyond the bound is 'a', so
        // keeping any of those, or losing the order, shows in the velocities.
        std::string text = "[";
        for (int j = 0; j < c.subHits; ++j)
            text += j >= maxSubHitsPerStep ? 'a' : (j % 2 == 0 ? 'g' : 'x');
        if (c.closed)
            text += "]x";

        const int kept = std::min (c.subHits, maxSubHitsPerStep);
        std::vector<int> expected;
        for (int j = 0; j < kept; ++j)
            expected.push_back (j % 2 == 0 ? 70 : 110);

        const auto row = parseInstrumentRow (text);
        EXPECT_EQ (row.subHits[0], expected);
        EXPECT_EQ (row.velocity[0], 70);
        EXPECT_EQ (row.stepCount, 16);
        EXPECT_EQ (row.velocity[1], c.closed ? 110 : 0) << "the step after the group";
        for (int step = 2; step < maxRowSteps; ++step)
            EXPECT_EQ (row.velocity[step], 0) << "step " << step;

        std::string group = "[";
        for (int v : expected)
            group += v == 70 ? 'g' : 'x';
        group += "]";
        EXPECT_EQ (formatInstrumentRow (row), group + (c.closed ? "x" : ".") + std::string (14, '.'));
    }
}

// Ratchet digits and groups of plain hits up to the bound read as they always did.
TEST (SubHitBound, GroupsWithinTheBoundAreKeptWhole)
{
    for (int n : { 2, 9, 10, 63, 64 })
    {
        SCOPED_TRACE (n);
        const auto row = parseInstrumentRow ("[" + std::string ((size_t) n, 'x') + "]");
        EXPECT_EQ (row.subHits[0], std::vector<int> ((size_t) n, 110));
        const auto written = formatInstrumentRow (row);
        EXPECT_EQ (written, (n <= 9 ? std::to_string (n) : "[" + std::string ((size_t) n, 'x') + "]") + std::string (15, '.'));
        EXPECT_EQ (parseInstrumentRow (written).subHits[0], row.subHits[0]) << "read back";
    }
}
