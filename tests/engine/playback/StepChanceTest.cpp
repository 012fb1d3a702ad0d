// A step with chance c plays exactly when its draw (0 to 99) is below c. The draws are placed on
// both sides of each threshold by choosing the global step whose hash gives them, so a renderer
// that compares with <= (every chance step 1 % more often) or with c - 1 fails here.
#include "engine/playback/RenderHashes.h"
#include "engine/playback/StepRenderer.h"

#include <gtest/gtest.h>

#include <set>

using namespace Dravo;

namespace
{
constexpr int rowSteps = 16;

// The first global step at or after 0 whose chance draw for the row is the given value.
int64_t globalStepWithDraw (uint32_t draw, int instrument)
{
    for (int64_t M = 0; M < 1000000; ++M)
        if (RenderHashes::chanceDraw (M, (int) (M % rowSteps), instrument) == draw)
            return M;
    ADD_FAILURE() << "no step draws " << draw;
    return 0;
}

// Renders exactly global step M (one step is 6000 samples at 120 bpm and 48 kHz) of a row whose
// every step is a hit with the given chance; true when the hit plays, false when the step is silent.
bool playsAt (int64_t M, int instrument, int chance)
{
    auto row = parseInstrumentRow (std::string (rowSteps, 'x'));
    std::fill (std::begin (row.chance), std::end (row.chance), chance);
    const int notes[] = { 36 };
    RenderRows rows;
    rows[(size_t) instrument] = { &row, notes, 1, 10 };

    StepRenderer renderer;
    renderer.prepare();
    renderer.renderRows (rows, { (double) M * 0.25, 120.0, 6000, 48000.0 }, {});

    const auto& events = renderer.getEvents();
    EXPECT_EQ (events.size(), 1u) << "one event for the step, a hit or a silent one";
    return ! events.empty() && events.front().velocity > 0;
}
} // namespace

TEST (StepChance, PlaysExactlyWhenTheDrawIsBelowTheChance)
{
    const int chances[] = { 0, 1, 5, 33, 50, 64, 95, 99, 100 };

    for (size_t k = 0; k < std::size (chances); ++k)
    {
        const int chance = chances[k];
        const int instrument = (int) k % numInstrumentRows;

        // Just below, on and just above the threshold, and the two ends of the draw's range.
        std::set<int> draws { 0, 99 };
        for (int d = chance - 1; d <= chance + 1; ++d)
            if (d >= 0 && d <= 99)
                draws.insert (d);

        for (const int draw : draws)
        {
            SCOPED_TRACE ("chance " + std::to_string (chance) + ", draw " + std::to_string (draw) + ", row " + std::to_string (instrument));
            const auto M = globalStepWithDraw ((uint32_t) draw, instrument);
            EXPECT_EQ (playsAt (M, instrument, chance), draw < chance);
        }
    }
}
