/*
 * Compares one live row with its baseline step by step to find the grid's marks, and hashes every
 * value the grid draws into one stamp. A row missing from either map reads as a default row, so a
 * missing row and an empty one give the same marks. The marks take the model's lock once for the
 * whole row. The stamp takes and releases it for each row, so the audio thread can get in between
 * rows.
 */
#include "views/DrumGridMarks.h"

namespace
{
using Lock = juce::SpinLock::ScopedLockType;

const Dravo::InstrumentRow& rowOrDefault (const SessionModel::RowMap& rows, int row)
{
    // A static default row, so the reference returned for a missing row stays valid.
    static const Dravo::InstrumentRow emptyRow;
    const auto found = rows.find (row);
    return found != rows.end() ? found->second : emptyRow;
}

// Steps past the row's length read as velocity 0, whatever the array holds there.
int velocityInsideRow (const Dravo::InstrumentRow& row, int step) { return step < row.stepCount ? row.velocity[step] : 0; }

// Lists of zero or one entry all stand for a plain hit.
bool subHitsDiffer (const std::vector<int>& a, const std::vector<int>& b) { return (a.size() >= 2 || b.size() >= 2) && a != b; }

bool stepDiffers (const Dravo::InstrumentRow& live, const Dravo::InstrumentRow& baseline, int step)
{
    // Chance is compared on every step, even empty ones. Ratchet lists count only on a hit.
    if (live.chance[step] != baseline.chance[step])
        return true;
    const int velocity = velocityInsideRow (live, step);
    if (velocity != velocityInsideRow (baseline, step))
        return true;
    return velocity > 0 && subHitsDiffer (live.subHits[step], baseline.subHits[step]);
}

void markSteps (DrumGridRowMarks::Flags& flags, const SessionModel::StepSets& sets, int row)
{
    const auto found = sets.find (row);
    if (found == sets.end())
        return;
    for (const int step : found->second)
        if (step >= 0 && step < Dravo::maxRowSteps)
            flags[(size_t) step] = true;
}

struct Fnv
{
    // The FNV-1a offset basis and prime; the extra shift folds high bits back into the low ones.
    juce::uint64 value = 14695981039346656037ull;

    // A whole value per round: the stamp only has to move when something changed, and a tick
    // hashes about two thousand values.
    void add (juce::int64 number)
    {
        value ^= (juce::uint64) number;
        value *= 1099511628211ull;
        value ^= value >> 29;
    }
};

void addRow (Fnv& hash, const SessionModel::RowMap& rows, int row)
{
    const auto found = rows.find (row);
    // A presence flag, so a missing row hashes differently from a present one.
    hash.add (found != rows.end() ? 1 : 0);
    if (found == rows.end())
        return;
    const auto& steps = found->second;
    hash.add (steps.stepCount);
    // All maxRowSteps steps are hashed, not just stepCount, since chance is compared beyond the
    // row's length too.
    for (int i = 0; i < Dravo::maxRowSteps; ++i)
    {
        hash.add (steps.velocity[i]);
        hash.add (steps.chance[i]);
        // The list size goes in before its entries, so [1, 2], [3] and [1], [2, 3] hash
        // differently.
        hash.add ((juce::int64) steps.subHits[i].size());
        for (const int hit : steps.subHits[i])
            hash.add (hit);
    }
}

void addSteps (Fnv& hash, const SessionModel::StepSets& sets, int row)
{
    const auto found = sets.find (row);
    // A missing set adds -1 and an empty set adds 0, so the two stay apart.
    hash.add (found != sets.end() ? (juce::int64) found->second.size() : -1);
    if (found != sets.end())
        for (const int step : found->second)
            hash.add (step);
}
} // namespace

DrumGridRowMarks readDrumGridRowMarks (SessionModel& model, int row)
{
    DrumGridRowMarks marks;
    const Lock scoped (model.lock);
    const auto& live = rowOrDefault (model.rows, row);
    const auto& baseline = rowOrDefault (model.baselineRows, row);
    const bool hasBaseline = model.baselineRows.count (row) > 0;

    for (int step = 0; step < Dravo::maxRowSteps; ++step)
    {
        const auto index = (size_t) step;
        marks.changed[index] = stepDiffers (live, baseline, step);
        // A baseline hit of 110 that is now 0 marks the step as removed.
        marks.removed[index] = hasBaseline && velocityInsideRow (baseline, step) > 0 && live.velocity[step] <= 0;
    }
    markSteps (marks.added, model.addedSteps, row);
    if (model.fillMode)
        markSteps (marks.fillAdded, model.fillAddedSteps, row);
    return marks;
}

juce::uint64 drumGridContentStamp (SessionModel& model, int rowCount)
{
    Fnv hash;
    for (int row = 0; row < rowCount; ++row)
    {
        const Lock scoped (model.lock);
        addRow (hash, model.rows, row);
        addRow (hash, model.baselineRows, row);
        addSteps (hash, model.addedSteps, row);
        // The fill flag is hashed for every row, so turning fill on or off moves the stamp even
        // when no step is in a fill set.
        hash.add (model.fillMode ? 1 : 0);
        if (model.fillMode)
            addSteps (hash, model.fillAddedSteps, row);
    }
    return hash.value;
}
