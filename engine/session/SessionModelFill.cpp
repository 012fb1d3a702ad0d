// The chaotic fill: while it is on, the live pattern and its baseline are replaced by variations
// whose last quarter of every row is broken up like a drummer's fill, and the pattern as it was is
// kept so that turning the fill off restores it. The variation is a pure function of the pattern's
// category, name and step strings (32-bit FNV-1a hashes of a key text), so the same pattern always
// gets the same fill. Everything runs on the message thread under the model's spin lock; the
// variation allocates but touches no file.
#include "engine/session/SessionModel.h"

#include <algorithm>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;
using Dravo::InstrumentRow;
using Dravo::PatternData;

const std::string chaosSuffix = " - Chaos";
// The FNV-1a 32-bit offset basis and prime, used by chaosHash.
constexpr juce::uint32 fnvOffsetBasis = 2166136261u;
constexpr juce::uint32 fnvPrime = 16777619u;
// Velocity of every ghost note and of the soft hits inside the figures built by applyChaosFigure.
constexpr int ghostVelocity = 70;

// Each kind of decision hashes with its own salt, so the rolls for one step are separate values.
// Changing a salt changes every fill that uses it.
enum Salt
{
    dropSalt = 81,
    figureSalt = 103,
    ghostSalt = 115,
    forcedStartSalt = 145,
    forcedFigureSalt = 167,
    restoredAccentSalt = 177,
    lastResortSalt = 195
};

// Per-row starting percentages: ghostBase feeds ghostThreshold, dropBase feeds dropThreshold (plus
// 10, capped at 55), and figureBase feeds figureThreshold.
struct RowConstants
{
    int ghostBase;
    int dropBase;
    int figureBase;
};

// Indexed by instrument row: BD, SN, D1, D2, CH, OH.
constexpr RowConstants rowConstants[] = { { 6, 4, 4 }, { 34, 6, 28 }, { 38, 8, 34 }, { 38, 8, 34 }, { 10, 42, 12 }, { 16, 30, 14 } };
// Keeps rowConstants[row] in bounds once varyRow has checked that the row lies in
// 0..numInstrumentRows-1.
static_assert (std::size (rowConstants) == Dravo::numInstrumentRows, "constants for each row");

bool isDrumRow (int row) { return row == 1 || row == 2 || row == 3; }

char asciiLower (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

// The suffix is plain ASCII, so comparing bytes ignoring ASCII case is enough for UTF-8 names.
bool endsWithChaosSuffix (const std::string& name)
{
    if (name.size() < chaosSuffix.size())
        return false;
    return std::equal (chaosSuffix.begin(), chaosSuffix.end(), name.end() - (std::ptrdiff_t) chaosSuffix.size(),
                       [] (char a, char b) { return asciiLower (a) == asciiLower (b); });
}

// BD on steps 0 and 8 and SN on steps 4 and 12. varyTailHit leaves these hits alone, and the
// forced figure in ensureAudibleChange skips them.
bool isAnchor (int row, int step) { return (row == 0 && (step == 0 || step == 8)) || (row == 1 && (step == 4 || step == 12)); }

// The range check lets callers ask about step - 1 and step + 1 at either edge of the row.
bool hasHit (const InstrumentRow& row, int step, int steps) { return step >= 0 && step < steps && row.velocity[step] > 0; }

int countHits (const InstrumentRow& row, int steps)
{
    int hits = 0;
    for (int step = 0; step < steps; ++step)
        hits += row.velocity[step] > 0 ? 1 : 0;
    return hits;
}

// Clearing subHits makes the step play one hit at this velocity instead of a leftover figure.
void setGhostOrAccent (InstrumentRow& row, int step, int velocity)
{
    row.velocity[step] = velocity;
    row.subHits[step].clear();
}

// Everything one row's variation needs: the row before variation, its tail and its thresholds.
struct RowVariation
{
    // original is declared before varied, so varied can be copied from it here. count caps
    // stepCount at maxRowSteps so the arrays are never read past their end. steps refers to the
    // caller's string, which must outlive this object.
    RowVariation (const PatternData& p, int rowIndex, const std::string& stepString)
        : pattern (p), row (rowIndex), steps (stepString), original (Dravo::parseInstrumentRow (stepString)), varied (original),
          count (std::min (original.stepCount, Dravo::maxRowSteps))
    {}

    const PatternData& pattern;
    const int row;
    const std::string& steps; // the step string before variation
    const InstrumentRow original;
    InstrumentRow varied;
    const int count; // steps considered, at most 32
    int tail = 0; // t
    int tailStart = 0; // s
    int accent = 110; // A
    int ghostBase = 0; // J
    int dropThreshold = 0;
    int figureBase = 0;
    bool changed = false;

    // The key uses the step string from before variation, so every roll depends only on the
    // unvaried pattern.
    juce::uint32 hash (int step, int salt) const { return SessionModel::chaosHash (pattern, row, steps, step, salt); }
    // A value from 0 to 99, compared against the percentage thresholds.
    juce::uint32 roll (int step, int salt) const { return hash (step, salt) % 100u; }

    bool isLastTwoOfDrumRow (int step) const { return step >= count - 2 && isDrumRow (row); }

    // Example for a sparse SN row (ghostBase 34): 54 on the row's last two steps, 44 elsewhere. A
    // dense SN row (ghostBase 26) gets 46 and 36.
    juce::uint32 ghostThreshold (int step) const
    {
        if (isLastTwoOfDrumRow (step))
            return (juce::uint32) (ghostBase < 45 ? ghostBase + 20 : 65);
        return (juce::uint32) (ghostBase < 40 ? ghostBase + 10 : 50);
    }

    // Example for SN (figureBase 28): 48 on the last two steps, 42 elsewhere. For CH (figureBase
    // 12): 32 and 26.
    juce::uint32 figureThreshold (int step) const
    {
        return (juce::uint32) (isLastTwoOfDrumRow (step) ? std::min (65, figureBase + 20) : std::min (55, figureBase + 14));
    }

    // Setting changed tells ensureAudibleChange that the rolls already altered the row.
    void figure (int step, juce::uint32 selector)
    {
        SessionModel::applyChaosFigure (varied, step, accent, ghostVelocity, selector);
        changed = true;
    }

    void setSingle (int step, int velocity)
    {
        setGhostOrAccent (varied, step, velocity);
        changed = true;
    }

    void clear (int step)
    {
        SessionModel::clearRowStep (varied, step);
        changed = true;
    }

    // Needs count > 0 for max_element, which varyRow guarantees. For count 16 the tail is 4 steps
    // starting at 12. For 32 it is 8 steps starting at 24. For 3 it is all 3 steps starting at 0.
    // A row with more hits than half its steps counts as dense and lowers ghostBase by 8, but not
    // below 6.
    void prepare()
    {
        const auto& constants = rowConstants[row];
        tail = std::min (count, std::max (4, count / 4));
        tailStart = count - tail;

        const int loudest = *std::max_element (original.velocity, original.velocity + count);
        accent = loudest >= 120 ? 127 : 110;

        const bool dense = countHits (original, count) > count / 2;
        ghostBase = dense ? std::max (6, constants.ghostBase - 8) : constants.ghostBase;
        dropThreshold = std::min (55, constants.dropBase + 10);
        figureBase = constants.figureBase;
    }

    // Only drum rows change here. A single hit becomes a figure when its roll is under 12. A rest
    // gets a ghost when its roll is under 24 and a neighbour is hit, or under 12 otherwise.
    void varyStepBeforeTail (int step)
    {
        if (! isDrumRow (row))
            return;

        const int before = original.velocity[step];
        const auto figureRoll = roll (step, figureSalt);
        const auto ghostRoll = roll (step, ghostSalt);

        if (before > 0)
        {
            if (original.subHits[step].empty() && figureRoll < 12)
                figure (step, figureRoll);
            return;
        }

        const bool besideHit = hasHit (original, step - 1, count) || hasHit (original, step + 1, count);
        if (ghostRoll < 24 && (besideHit || ghostRoll < 12))
            setSingle (step, ghostVelocity);
    }

    // The checks run in order: first a drop, then a figure (never on BD, which is row 0), then on
    // hi-hat rows a loud hit (100 or more) turned into a ghost. figureRoll also picks the figure,
    // and it is always below the threshold.
    void varyTailHit (int step)
    {
        if (isAnchor (row, step))
            return;

        const auto figureRoll = roll (step, figureSalt);
        if (roll (step, dropSalt) < (juce::uint32) dropThreshold)
            clear (step);
        else if (original.subHits[step].empty() && row >= 1 && figureRoll < figureThreshold (step))
            figure (step, figureRoll);
        else if (Dravo::isHiHatRow (row) && original.velocity[step] >= 100 && roll (step, ghostSalt) < 20)
            setSingle (step, ghostVelocity);
    }

    // Rests on every fourth step stay silent. Non-drum rows need a roll under a third of the
    // threshold, and rests with no hit beside them need one under half. Example: SN step 13 of 16,
    // threshold 44, no neighbour hit. A roll of 20 is under 22, so it places a ghost. A roll of 27
    // with a neighbour hit is divisible by 9, so it places an accent.
    void varyTailRest (int step)
    {
        if (step % 4 == 0)
            return;

        const auto ghostRoll = roll (step, ghostSalt);
        const auto threshold = ghostThreshold (step);
        const bool besideHit = hasHit (original, step - 1, count) || hasHit (original, step + 1, count);

        if (ghostRoll >= threshold)
            return;
        if (! isDrumRow (row) && ghostRoll >= threshold / 3)
            return;
        if (! besideHit && ghostRoll >= threshold / 2)
            return;

        setSingle (step, ghostRoll % 9 == 0 ? accent : ghostVelocity);
    }

    // Starts one step before the tail, so only that step is varied outside the tail. The max
    // covers a tail that starts at 0.
    void varySteps()
    {
        for (int step = std::max (0, tailStart - 1); step < count; ++step)
        {
            if (step < tailStart)
                varyStepBeforeTail (step);
            else if (original.velocity[step] > 0)
                varyTailHit (step);
            else
                varyTailRest (step);
        }
    }

    // A tail step of the fill is always audible: a row whose hits were all dropped gets one
    // accent back, and a row that the rolls left alone gets one forced figure or ghost.
    void ensureAudibleChange()
    {
        // Never zero: the tail is at least min(count, 4), and count is positive.
        const auto tailSize = (juce::uint32) tail;
        if (countHits (varied, count) == 0)
        {
            // The hash uses step 0, so the restored position depends only on the row and the
            // pattern.
            setGhostOrAccent (varied, tailStart + (int) (hash (0, restoredAccentSalt) % tailSize), accent);
            return;
        }
        if (changed)
            return;

        // The offset rotates where the search starts, so the forced figure does not always land on
        // the first hit of the tail.
        const auto offset = hash (0, forcedStartSalt) % tailSize;
        for (juce::uint32 i = 0; i < tailSize; ++i)
        {
            const int step = tailStart + (int) ((i + offset) % tailSize);
            if (varied.velocity[step] > 0 && ! isAnchor (row, step))
            {
                SessionModel::applyChaosFigure (varied, step, accent, ghostVelocity, hash (step, forcedFigureSalt));
                return;
            }
        }
        // No non-anchor hit in the tail: one ghost is written at a hashed tail step, replacing
        // whatever that step held.
        setGhostOrAccent (varied, tailStart + (int) (hash (0, lastResortSalt) % tailSize), ghostVelocity);
    }
};

// Rows outside the six instrument rows have no constants and are left as they are.
std::string varyRow (const PatternData& pattern, int row, const std::string& steps)
{
    if (row < 0 || row >= Dravo::numInstrumentRows)
        return steps;

    RowVariation variation (pattern, row, steps);
    // Silent or empty rows come back unchanged, so the fill never adds hits to a row that had
    // none.
    if (variation.count <= 0 || countHits (variation.original, variation.count) == 0)
        return steps;

    variation.prepare();
    variation.varySteps();
    variation.ensureAudibleChange();
    return Dravo::formatInstrumentRow (variation.varied);
}

bool sameHit (const InstrumentRow& a, const InstrumentRow& b, int step)
{
    return a.velocity[step] == b.velocity[step] && a.subHits[step] == b.subHits[step];
}

// Per row, the hits of the variation that are new or different from the pattern before it.
SessionModel::StepSets changedHits (const PatternData& before, const PatternData& varied)
{
    // A rest, or a row missing before variation, compares against a default InstrumentRow, so all
    // its varied hits count as changed. Dropped hits never appear, because only steps with
    // velocity above 0 are collected.
    SessionModel::StepSets changed;
    for (const auto& [row, steps] : varied.instruments)
    {
        const auto variedRow = Dravo::parseInstrumentRow (steps);
        const auto beforeSteps = before.instruments.find (row);
        const auto beforeRow = beforeSteps != before.instruments.end() ? Dravo::parseInstrumentRow (beforeSteps->second) : InstrumentRow();

        for (int step = 0; step < std::min (variedRow.stepCount, Dravo::maxRowSteps); ++step)
            if (variedRow.velocity[step] > 0 && ! sameHit (variedRow, beforeRow, step))
                changed[row].insert (step);
    }
    return changed;
}
} // namespace

juce::uint32 SessionModel::chaosHash (const PatternData& pattern, int row, const std::string& steps, int step, int salt)
{
    // Fields are joined with '|' into one key: category, name, row, step, salt, then the step
    // string.
    const std::string key = pattern.section + "|" + pattern.name + "|" + std::to_string (row) + "|" + std::to_string (step) + "|"
        + std::to_string (salt) + "|" + steps;

    // FNV-1a: XOR each byte in, then multiply, with uint32 wrap-around.
    juce::uint32 hash = fnvOffsetBasis;
    for (const char c : key)
    {
        hash ^= (juce::uint32) (unsigned char) c;
        hash *= fnvPrime;
    }
    return hash;
}

// The first hit of the figure becomes the step's velocity. Steps out of range and empty figures
// are ignored.
void SessionModel::setRowStepHits (InstrumentRow& row, int step, const std::vector<int>& hits)
{
    if (step < 0 || step >= std::min (row.stepCount, Dravo::maxRowSteps) || hits.empty())
        return;
    row.velocity[step] = hits.front();
    row.subHits[step] = hits;
}

void SessionModel::clearRowStep (InstrumentRow& row, int step)
{
    if (step < 0 || step >= std::min (row.stepCount, Dravo::maxRowSteps))
        return;
    row.velocity[step] = 0;
    row.subHits[step].clear();
}

// Example: accent 110, ghost 70, selector 14. Since 14 % 6 is 2, the step plays {70, 70, 110}.
void SessionModel::applyChaosFigure (InstrumentRow& row, int step, int accent, int ghost, juce::uint32 selector)
{
    const int a = accent;
    const int g = ghost;
    const std::vector<int> figures[] = { { g, a }, { a, g }, { g, g, a }, { a, g, a }, { g, a, g, a }, { g, g, a, g, a } };
    setRowStepHits (row, step, figures[selector % 6u]);
}

// Every row is varied from the unchanged input pattern. The suffix is added only when the name
// lacks it in any ASCII case.
PatternData SessionModel::makeChaosVariation (const PatternData& pattern)
{
    PatternData varied = pattern;
    if (! endsWithChaosSuffix (varied.name))
        varied.name += chaosSuffix;

    for (const auto& [row, steps] : pattern.instruments)
        varied.instruments[row] = varyRow (pattern, row, steps);

    return varied;
}

// The unvaried patterns are stored first so that turning the fill off can load them back. The
// added steps come from the live pattern only, and they are set before rebuildAddedSteps reads
// them.
bool SessionModel::activateFill (const PatternData& live, const PatternData& baseline)
{
    if (live.instruments.empty())
        return false;

    fillBasePattern = live;
    fillBaselinePattern = baseline;

    const auto variedLive = makeChaosVariation (live);
    const auto variedBaseline = makeChaosVariation (baseline);
    fillAddedSteps = changedHits (live, variedLive);

    applyPatternToState (variedLive, rows, noteLayers, clockDivisions);
    applyPatternToState (variedBaseline, baselineRows, baselineNoteLayers, baselineClockDivisions);

    patternName = variedLive.name.empty() ? live.name : variedLive.name;
    patternCategory = variedLive.section;

    rebuildAddedSteps();
    return true;
}

// The notice is declared before the lock, so it is destroyed after the lock is released. Asking
// for the mode already set returns true without doing anything. Turning the fill on with an empty
// live pattern returns false and leaves fillMode off.
bool SessionModel::setFillMode (bool on)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    if (on == fillMode)
        return true;

    if (on)
    {
        const auto live = buildPattern (patternName, patternCategory, rows, noteLayers, clockDivisions);
        if (live.instruments.empty())
            return false;

        const auto baseline = buildPattern (patternName, patternCategory, baselineRows, baselineNoteLayers, baselineClockDivisions);
        fillMode = true;
        return activateFill (live, baseline);
    }

    fillMode = false;
    if (fillBasePattern.has_value())
    {
        // The saved base is moved out and reset before loading, so fillBasePattern is empty
        // afterwards.
        const auto base = std::move (*fillBasePattern);
        fillBasePattern.reset();
        loadPatternState (base, fillBaselinePattern, libraryIndex, false);
    }
    fillBaselinePattern.reset();
    fillAddedSteps.clear();
    return true;
}

bool SessionModel::isFillMode()
{
    const Lock scoped (lock);
    return fillMode;
}

// While the fill is on, the answer comes from the saved pattern rather than the varied rows.
bool SessionModel::hasActiveRows()
{
    const Lock scoped (lock);
    if (fillMode && fillBasePattern.has_value())
        return ! fillBasePattern->instruments.empty();
    return ! rows.empty();
}

std::optional<PatternData> SessionModel::getFillBasePattern()
{
    const Lock scoped (lock);
    return fillBasePattern;
}
