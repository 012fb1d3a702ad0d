// The grid's step edits on the live rows, kept against the baseline rows: every operation leaves
// `addedSteps` holding exactly the live hits that the baseline lacks. All run on the message
// thread under the model's spin lock, which the audio thread also takes, so none of them touches
// files or calls another operation that takes the lock.
#include "engine/session/SessionModel.h"

#include <algorithm>
#include <cmath>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;

constexpr int plainHitVelocity = 110;
constexpr int maximumRatchetHits = 9;
constexpr int certainChance = 100;
constexpr double beatsPerStep = 0.25;
constexpr double stepsPerBeat = 4.0;

bool isPlayableStep (const Dravo::InstrumentRow& row, int step) { return step >= 0 && step < std::min (row.stepCount, Dravo::maxRowSteps); }

bool rowHasHitAt (const SessionModel::RowMap& rowMap, int row, int step)
{
    const auto found = rowMap.find (row);
    return found != rowMap.end() && isPlayableStep (found->second, step) && found->second.velocity[step] >= 1;
}

Dravo::InstrumentRow copyOrDefault (const SessionModel::RowMap& rowMap, int row)
{
    const auto found = rowMap.find (row);
    return found != rowMap.end() ? found->second : Dravo::InstrumentRow();
}

int velocityInsideRow (const Dravo::InstrumentRow& row, int step) { return step < row.stepCount ? row.velocity[step] : 0; }

int hitCountOf (const Dravo::InstrumentRow& row, int step)
{
    if (row.velocity[step] <= 0)
        return 0;
    return std::max (1, (int) row.subHits[step].size());
}

// Lists of zero or one entry all stand for a plain hit, so they count as equal.
bool subHitsDiffer (const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() < 2 && b.size() < 2)
        return false;
    return a != b;
}

bool stepDiffers (const Dravo::InstrumentRow& live, const Dravo::InstrumentRow& baseline, int step)
{
    if (live.chance[step] != baseline.chance[step])
        return true;

    const int liveVelocity = velocityInsideRow (live, step);
    if (liveVelocity != velocityInsideRow (baseline, step))
        return true;

    return liveVelocity > 0 && subHitsDiffer (live.subHits[step], baseline.subHits[step]);
}

// The ratchet of `count` hits (2..9): the step's old sub-hits first, then its velocity repeated.
// A silent step's leftover sub-hits are not kept: it counted as no hit at all.
std::vector<int> ratchetOf (const Dravo::InstrumentRow& row, int step, int count)
{
    const bool wasHit = row.velocity[step] > 0;
    const int velocity = wasHit ? row.velocity[step] : plainHitVelocity;
    const auto& old = row.subHits[step];

    std::vector<int> hits;
    for (int i = 0; i < count; ++i)
        hits.push_back (wasHit && (size_t) i < old.size() ? old[(size_t) i] : velocity);
    return hits;
}
} // namespace

void SessionModel::setStepVelocity (int row, int step, int velocity)
{
    const Lock scoped (lock);
    auto& live = rows[row];
    if (! isPlayableStep (live, step))
        return;

    if (velocity > 0)
        live.velocity[step] = velocity;
    else
        clearRowStep (live, step);

    if (velocity <= 0 || rowHasHitAt (baselineRows, row, step))
        addedSteps[row].erase (step);
    else
        addedSteps[row].insert (step);
}

void SessionModel::adjustStepRatchet (int row, int step, int delta)
{
    const Lock scoped (lock);
    auto& live = rows[row];
    if (! isPlayableStep (live, step))
        return;

    const auto wanted = (long long) hitCountOf (live, step) + delta;
    if (wanted <= 0)
    {
        clearRowStep (live, step);
        addedSteps[row].erase (step);
        return;
    }

    if (wanted == 1)
    {
        if (live.velocity[step] <= 0)
            live.velocity[step] = plainHitVelocity;
        live.subHits[step].clear();
    }
    else
    {
        setRowStepHits (live, step, ratchetOf (live, step, (int) std::min<long long> (wanted, maximumRatchetHits)));
    }

    if (! rowHasHitAt (baselineRows, row, step))
        addedSteps[row].insert (step);
}

bool SessionModel::revertStep (int row, int step)
{
    const Lock scoped (lock);
    const auto liveCopy = copyOrDefault (rows, row);
    const auto baselineCopy = copyOrDefault (baselineRows, row);

    if (step < 0 || step >= Dravo::maxRowSteps || ! stepDiffers (liveCopy, baselineCopy, step))
        return false;

    // Reverting one step of a missing row brings the whole baseline row back.
    auto& live = rows.try_emplace (row, baselineCopy).first->second;
    if (step >= live.stepCount)
        return false;

    const auto baseline = baselineRows.find (row);
    if (baseline != baselineRows.end() && step < baseline->second.stepCount)
    {
        live.velocity[step] = baseline->second.velocity[step];
        live.subHits[step] = baseline->second.subHits[step];
        live.chance[step] = baseline->second.chance[step];
    }
    else
    {
        clearRowStep (live, step);
        live.chance[step] = certainChance;
    }

    if (const auto added = addedSteps.find (row); added != addedSteps.end())
        added->second.erase (step);
    return true;
}

int SessionModel::getStepIndexAtBeat (int row, double beat)
{
    const Lock scoped (lock);
    const auto found = rows.find (row);
    const int steps = found != rows.end() ? found->second.stepCount : Dravo::minRowSteps;

    const double cycle = steps * beatsPerStep;
    double position = std::fmod (beat, cycle);
    if (! std::isfinite (position))
        return 0;
    if (position < 0.0)
        position += cycle;

    return juce::jlimit (0, steps - 1, (int) (position * stepsPerBeat));
}
