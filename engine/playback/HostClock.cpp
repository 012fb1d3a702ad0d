#include "engine/playback/HostClock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Dravo
{
namespace
{
// Positions closer than this (in beats) are taken as equal.
constexpr double boundaryTolerance = 1.0e-9;

// Hosts round the positions they report (some to 1/1920 beat, some to a few decimals): two
// positions this close (in beats) are the same as far as the host can tell. A block that starts
// this close to where the previous one ended starts exactly there, on the clock, so that the
// host's rounding never moves a step into the block before its own; a larger difference (a tempo
// ramp's drift) moves the block onto the host's position.
constexpr double positionRounding = 0.001;

// A host that gives its sample position in step with its blocks (it moves by exactly the previous
// block's length unless the host relocated) says by it whether it relocated: a block whose
// sample position moved otherwise is a jump, whatever the block sizes; one that moved on is a jump
// only where its position could not follow on by any tempo (below). For a host without it,
// whether a block continues the previous one is decided by positions alone: it does when it starts within a quarter beat of where the
// previous one ended (a nudge: nothing already played plays again, the steps of a gap play at its first sample), or when the host moved on
// from the previous block's start by between half and twice what that block forecast (a tempo that halves or doubles within one block moves
// the host by three quarters or one and a half of the forecast). A block that moves more is a relocation and starts afresh.
constexpr double nudgeBeats = 0.25;
constexpr double slowestMotion = 0.5, fastestMotion = 2.0;

// A block that moves a host by one tick or more moves its rounded position too.
constexpr double tickBeats = HostClock::tickBeats;

// The blocks over which a clock anchored on an unchecked report follows a rounding host's reports.
constexpr int maxOffsetBlocks = 64;

// A loop end this close to a sample (in samples) is on it.
constexpr double sampleTolerance = 1.0e-3;

// A position this close (in samples) to the host's sample position lies on it.
constexpr double wholeSampleTolerance = 1.0e-6;

// Positions this close (in beats) to one line lie on it: the host does not round them.
constexpr double exactSlack = 1.0e-7;

// A host at another speed moves its sample position by that speed times a block's length, give
// or take this many samples (its own rounding of both).
constexpr double speedSlack = 2.0;

// A host may report a tempo ramp's first tempo for every block while its positions follow the
// ramp. The tempo the positions show is measured over at least this many beats of continuing
// blocks (a host's rounding to 1/1920 beat then moves it by under 2 %); where it differs from the
// reported one by more than the host's rounding, hits are placed by it. A measured tempo is kept
// within this factor of the reported one.
constexpr double tempoBaseBeats = 1.0 / 32.0;
constexpr double largestTempoMismatch = 4.0;
// Two measurements this close (relative) show the same tempo, also under a ramp.
constexpr double tempoAgreement = 0.1;
// How far a value lies from the nearest whole number, as std::abs (x - std::round (x)) gives it
// (a tie is half either way), without the library call std::round costs every block: adding and
// taking away 2^52 rounds a smaller magnitude exactly to a whole number.
inline double offWhole (double x) noexcept
{
    constexpr double twoTo52 = 4503599627370496.0;
    const double magnitude = std::abs (x);
    if (! (magnitude < twoTo52))
        return std::abs (x - x); // whole already (0), or not a number
    const double whole = (magnitude + twoTo52) - twoTo52;
    return std::abs (magnitude - whole);
}
// Whether a position lies on one of the grids hosts round their positions to: 1/1920 beat, or
// three or four decimals.
bool onRoundingGrid (double ppq)
{
    for (const double perBeat : { 1920.0, 1000.0, 10000.0 })
        if (offWhole (ppq * perBeat) <= 1.0e-6)
            return true;
    return false;
}

bool onTick (double ppq) { return offWhole (ppq / tickBeats) <= 1.0e-6; }
} // namespace

void HostClock::TickOffsets::startAt (double off)
{
    low = off - (0.5 * tickBeats + boundaryTolerance);
    high = off + (0.5 * tickBeats + boundaryTolerance);
}

bool HostClock::TickOffsets::narrow (double off)
{
    const double slack = 0.5 * tickBeats + boundaryTolerance;
    const double narrowedLow = std::max (off - slack, low), narrowedHigh = std::min (off + slack, high);
    if (! (narrowedLow <= narrowedHigh))
        return false;
    low = narrowedLow;
    high = narrowedHigh;
    return true;
}

void HostClock::reset()
{
    reportOffsets = {};
    steadyMoves = 0;
    anchorBorneOut = false;
    anchorDoubtful = offsetShown = anchoredOnReportedTick = false;
    offsetBlocks = 0;
    played = false;
    lastBlockPosition = -1.0;
    expectedNextPosition = -1.0;
    lastHadSamplePosition = false;
    lastHeld = false;
    movingHadSamplePosition = false;
    lastMovedBack = false;
    lastReversed = false;
    blockWrapped = false;
    lateBeats = 0.0;
    tempoBaseSamples = -1;
    positionsTempo = 0.0;
    lineSamples = -1;
}

HostClock::SampleSign HostClock::sampleSignOf (const HostReport& report, bool previousWrapped, double sampleRate) const
{
    if (! report.hasSamplePosition || ! lastHadSamplePosition)
        return SampleSign::none;
    if (previousWrapped)
    {
        // After a wrap inside the last block the host's sample position went back by the loop's
        // length once or more (give or take a sample where the loop's ends lie between samples),
        // or did not: a host that keeps step and moved otherwise relocated.
        if (! samplesAreConsistent || samplesFollowPositions || lastHeld || ! (lastLoopSamples > 0.0))
            return SampleSign::none;
        const double back = (double) (lastNumSamples - (report.samplePosition - lastSamplePosition));
        const double passes = std::round (back / lastLoopSamples);
        return passes >= 0.0 && std::abs (back - passes * lastLoopSamples) <= 1.0 + passes * sampleTolerance ? SampleSign::onward
                                                                                                             : SampleSign::relocated;
    }
    if (lastHeld)
    {
        // Through a hold the host's sample position stood still or ran on: it is judged against
        // the last block that moved the music.
        if (! movingHadSamplePosition || movingWrapped)
            return SampleSign::none;
        const int64_t moved = report.samplePosition - movingSamplePosition;
        if (moved == movingNumSamples || moved == movingNumSamples + heldSamples
            || (knownSpeed (sampleRate, report.tempo) > 0.0 && atKnownSpeed (moved, movingNumSamples)))
            return SampleSign::onward;
        if (samplesAreConsistent && ! samplesFollowPositions)
            return SampleSign::relocated;
        return SampleSign::none;
    }
    const int64_t moved = report.samplePosition - lastSamplePosition;
    if (moved == lastNumSamples)
        return SampleSign::onward;
    // One that follows the host's rounded positions moves by a block's length only by chance:
    // where it does not, it says nothing the positions do not.
    if (samplesFollowPositions)
        return SampleSign::none;
    // A host at another speed than its tempo says moves on by that speed, block after block (also
    // where the blocks that showed it were too short to tell it from rounding, but this one is not).
    const bool showsSpeed = knownSpeed (sampleRate, report.tempo) > 0.0
        || (speedBlocks >= 2 && std::abs ((double) (moved - lastNumSamples)) * report.tempo / (60.0 * sampleRate) > positionRounding);
    if (showsSpeed && movesWithPositions (report, sampleRate) && atKnownSpeed (moved, lastNumSamples))
        return SampleSign::onward;
    // A sample position within the rounding of the block's length says nothing either way, also
    // from a host that kept step so far: so small a relocation cannot be heard, and one whose
    // positions moved further (a ramp reported at each block's start) followed on.
    const double movedBeats = (double) moved * report.tempo / (60.0 * sampleRate);
    const double offBlockBeats = (double) (moved - lastNumSamples) * report.tempo / (60.0 * sampleRate);
    if (std::abs (offBlockBeats) <= positionRounding)
        return SampleSign::none;
    // A host whose samples kept in step so far relocated; so did one whose position moved as its
    // samples did (where that was more than rounding, the block is a jump). Otherwise the sample
    // position is not the host's project time.
    if (samplesAreConsistent
        || (moved != 0 && std::abs (offBlockBeats) > positionRounding
            && std::abs ((report.ppq - lastHostPosition) - movedBeats) <= positionRounding))
        return SampleSign::relocated;
    return SampleSign::none;
}

double HostClock::knownSpeed (double sampleRate, double tempo) const
{
    // Two blocks in a row at one speed, off the blocks' length by more than a host's rounding
    // could take them (a host whose sample position follows its rounded positions strays by less).
    if (speedBlocks < 2 || std::abs ((double) (speedMoved - speedSamples)) * tempo / (60.0 * sampleRate) <= positionRounding)
        return 0.0;
    return (double) speedMoved / (double) speedSamples;
}

bool HostClock::atKnownSpeed (int64_t moved, int64_t numSamples) const
{
    return speedSamples > 0
        && std::abs ((double) moved - (double) speedMoved * (double) numSamples / (double) speedSamples)
        <= speedSlack + (double) numSamples / (double) speedSamples;
}

bool HostClock::movesWithPositions (const HostReport& report, double sampleRate) const
{
    const int64_t moved = report.samplePosition - lastSamplePosition;
    return std::abs ((report.ppq - lastHostPosition) - (double) moved * report.tempo / (60.0 * sampleRate)) <= positionRounding;
}

void HostClock::learnSpeed (const HostReport& report, bool previousWrapped, double sampleRate)
{
    // The speed the host runs at: its sample position and its positions moved together, by half
    // to twice the block's length (by exactly its length: at its tempo).
    const bool shownInARow = speedShownByLast;
    speedShownByLast = false;
    // A block that shows no speed breaks a row of blocks too short yet to tell one: two
    // relocations apart that each moved by twice a block are no speed.
    const auto endUnfinishedRow = [this] {
        if (speedBlocks >= 2)
            return;
        speedMoved = 0;
        speedSamples = 0;
        speedBlocks = 0;
        speedBlocksDiffer = false;
    };
    if (! report.hasSamplePosition || ! lastHadSamplePosition || lastHeld || previousWrapped || lastNumSamples <= 0)
    {
        endUnfinishedRow();
        return;
    }
    const int64_t moved = report.samplePosition - lastSamplePosition;
    if (moved == lastNumSamples)
    {
        // (A block too short for the speed to show, give or take the host's rounding of it,
        // leaves it as it was seen.)
        if (atKnownSpeed (moved, lastNumSamples))
            return;
        speedSamples = 0;
        speedBlocks = 0;
        speedBlocksDiffer = false;
        return;
    }
    const double speed = (double) moved / (double) lastNumSamples;
    if (speed < slowestMotion || speed > fastestMotion || ! movesWithPositions (report, sampleRate))
    {
        endUnfinishedRow(); // a relocation or a stray: a speed once seen stays
        return;
    }
    if (! atKnownSpeed (moved, lastNumSamples))
    {
        speedMoved = 0;
        speedSamples = 0;
        speedBlocks = 0;
        speedBlocksDiffer = false;
    }
    // Blocks of lengths a quarter or more apart that moved by one speed tell it from nudges (a
    // nudge moves a block by the same samples whatever its length), and so do blocks that each
    // moved further off their length than a nudge takes a block, or in a row off their lengths
    // by samples further apart than the host's rounding of them.
    const double offBeats = std::abs ((double) (moved - lastNumSamples)) * report.tempo / (60.0 * sampleRate);
    if (speedBlocks > 0
        && (4 * std::abs ((int64_t) lastNumSamples - speedFirstBlock) >= std::max ((int64_t) lastNumSamples, speedFirstBlock)
            || (shownInARow && offBeats > nudgeBeats)
            || (shownInARow && std::abs ((double) (moved - lastNumSamples - speedFirstOff)) > 4.0 * speedSlack)))
        speedBlocksDiffer = true;
    if (speedBlocks == 0)
    {
        speedFirstBlock = lastNumSamples;
        speedFirstOff = moved - lastNumSamples;
    }
    speedMoved += moved;
    speedSamples += lastNumSamples;
    ++speedBlocks;
    speedShownByLast = true;
}

HostClock::Motion HostClock::motionOf (const HostReport& report, double offForecast, double forecast, SampleSign sign, bool movesBack) const
{
    const double ppq = report.ppq;
    // The block after one that reached the loop end, back inside the loop: the loop's jump
    // back, even when the loop is just that block long.
    // (Also where the host turned its loop off with the jump back: the block lies at the start of
    // the loop the last block ended at.)
    const bool loopedBack = offForecast < -positionRounding
        && ((report.looping && expectedNextPosition >= report.loopEnd - positionRounding)
            || (! report.looping && lastLooping && expectedNextPosition >= lastLoopEnd - positionRounding
                && std::abs (ppq - lastLoopStart) <= positionRounding));
    // The host reports the previous block's position again although the clock moved on from it
    // (or a wrap took it elsewhere) by more than the host's rounding: it holds its position while
    // it plays. A host whose positions were seen to keep exactly to its sample position holds
    // after a block of any length, also where the clock runs a few samples behind it (a small
    // relocation it continued through) and both stood still; one that rounds them only after a
    // block longer than its rounding (the clock may lie up to the rounding off the host's
    // positions, and a block too short to move them leaves them where they were).
    const double fromLast = std::abs (ppq - lastHostPosition);
    const bool movedPastRounding
        = (double) (lastHeld ? movingNumSamples : (int64_t) lastNumSamples) * clockTempo / (60.0 * blockRate) > positionRounding;
    // Where only moves by whole ticks showed them exact, the host may round to ticks: only after a
    // tick or more since the last block that moved.
    const double movedTicks
        = (double) (lastHeld ? movingNumSamples + heldSamples : (int64_t) lastNumSamples) * clockTempo / (60.0 * blockRate) / tickBeats;
    const bool samePosition = (fromLast <= positionRounding && std::abs (offForecast) > positionRounding && movedPastRounding)
        || (report.hasSamplePosition && lastHadSamplePosition && positionsExact && ! positionsRounded && fromLast <= boundaryTolerance
            && (std::abs (offForecast) > boundaryTolerance || report.samplePosition == lastSamplePosition)
            && (exactOffTicks || (exactOnSamples && ! strayed) || movedTicks >= 1.0 - 1.0e-6));
    // After a block that wrapped inside, the same position again where the clock's pass took it
    // (the block ran a whole pass from the loop start, the clock a few samples ahead of the host
    // after a small relocation back it continued through) is the host's next pass: no hold.
    const bool passAgain = movingWrapped && ! lastHeld && std::abs (offForecast) <= positionRounding;
    // A sample position that moved, but not by the last block's length, says the host relocated
    // near where it was: no hold.
    const bool held = samePosition && ! (sign == SampleSign::relocated && report.samplePosition != lastSamplePosition) && ! passAgain;
    if (loopedBack)
        return Motion::jumps;
    // Once it runs backwards, a block that moved it too little to tell either way (a tiny one,
    // or one that stands still) goes on running backwards.
    if (lastReversed && fromLast <= positionRounding)
        return Motion::reverses;
    if (held)
        return Motion::holds;
    // Behind the last block by about a block's motion, twice in a row (tiny blocks between them
    // tell nothing): the host runs backwards. Where it runs forward again, it starts afresh there.
    if (movesBack && lastMovedBack)
        return Motion::reverses;
    if (lastReversed)
        return Motion::jumps;
    // Within the host's rounding of where the last block ended, whatever the sample position
    // says: so small a relocation cannot be heard, nor told from rounding.
    if (std::abs (offForecast) <= positionRounding)
        return Motion::continues;
    if (sign == SampleSign::relocated)
        return Motion::jumps;
    const bool followsOn = offForecast >= -std::max (nudgeBeats, (1.0 - slowestMotion) * forecast)
        && offForecast <= std::max (nudgeBeats, (fastestMotion - 1.0) * forecast);
    return followsOn ? Motion::continues : Motion::jumps;
}

double HostClock::putBackOntoStep (const HostReport& report, double ppq, double tempo, double sampleRate) const
{
    // A host that counts whole samples reports a step that falls between two samples at the
    // sample after it: the steps of a start, jump or loop's jump back that late begin with that
    // step, which plays at the block's first sample, and the chain's slot is chosen as there.
    if (! (report.stepBeats > 0.0) || ! (tempo > 0.0))
        return ppq;
    const double late = std::max (tempo / (60.0 * sampleRate), positionRounding);
    const double step = std::floor (ppq / report.stepBeats) * report.stepBeats;
    const double behind = ppq - step;
    if (behind <= boundaryTolerance || behind >= late)
        return ppq;
    if (report.looping && ppq >= report.loopStart && step < report.loopStart - boundaryTolerance)
        return ppq; // never onto a step before the loop's start
    return step;
}

void HostClock::learnRounding (const HostReport& report, Motion motion, SampleSign sign, bool previousWrapped, double sampleRate)
{
    if (sign == SampleSign::onward)
        samplesAreConsistent = true;
    else if (sign == SampleSign::relocated && motion == Motion::continues)
        samplesAreConsistent = false; // it strayed within the host's rounding: no sign of keeping step
    // A sample position that moved on by other than the block's length, within the host's
    // rounding, follows the host's rounded positions (they are rounded) where the positions moved
    // otherwise than it did, by a fraction of a sample, or where it strayed so twice in a row. (A
    // host whose positions keep to its samples may relocate by a few samples, but not block after
    // block.)
    if (motion == Motion::continues && report.hasSamplePosition && lastHadSamplePosition && ! lastHeld && ! previousWrapped)
    {
        const int64_t moved = report.samplePosition - lastSamplePosition;
        const double perSample = report.tempo / (60.0 * sampleRate);
        // (A host at another speed moves by that speed times the block: no stray.)
        const bool atSpeed = speedSamples > 0 && std::abs ((double) (speedMoved - speedSamples)) * perSample > positionRounding
            && atKnownSpeed (moved, lastNumSamples);
        if (moved == lastNumSamples)
        {
            straysInARow = 0;
            // One that moved by the block's length while the positions, at one reported tempo,
            // moved more than a sample off it does not follow them (one that does lies within a
            // sample of them): what a few strays suggested goes, and its sample position tells
            // relocations again.
            const double offPositions = (report.ppq - lastHostPosition) / perSample - (double) moved;
            if (report.tempo == lastReportedTempo && positionsTempo == 0.0 && std::abs (offPositions) > 1.0 + wholeSampleTolerance)
                samplesFollowPositions = false;
        }
        else if (! atSpeed && std::abs ((double) (moved - lastNumSamples)) * perSample <= positionRounding)
        {
            ++straysInARow;
            strayed = true;
            if (straysInARow >= 3)
                positionsRounded = samplesFollowPositions = true;
            // Positions that moved a fraction of a sample off it, the second block in a row, are
            // rounded, whatever a block that moved by a whole number of their steps showed.
            const double offSamples = (report.ppq - lastHostPosition) / perSample - (double) moved;
            if (straysInARow >= 2 && offWhole (offSamples) > wholeSampleTolerance)
                positionsRounded = true;
        }
    }
    else
        straysInARow = 0;
    if (sign != SampleSign::onward || motion != Motion::continues || previousWrapped || lastHeld || report.tempo != lastReportedTempo
        || positionsTempo != 0.0 || report.samplePosition - lastSamplePosition != lastNumSamples)
        return;
    const double movedBeats = (double) lastNumSamples * report.tempo / (60.0 * sampleRate);
    const bool exact = std::abs ((report.ppq - lastHostPosition) - movedBeats) <= boundaryTolerance;
    positionsRounded = positionsRounded || ! exact;
    positionsExact = positionsExact || exact;
    // (A move by whole ticks between positions on them keeps to the sample count whether or not
    // the host rounds to ticks; where they lie on its whole-sample count too, it shows the host
    // counts whole samples unless the host strays.)
    const double perSample = report.tempo / (60.0 * sampleRate);
    const bool onSamples = std::abs (report.ppq / perSample - (double) report.samplePosition) <= wholeSampleTolerance
        && std::abs (lastHostPosition / perSample - (double) lastSamplePosition) <= wholeSampleTolerance;
    exactOffTicks = exactOffTicks || (exact && ! (onTick (report.ppq) && onTick (lastHostPosition)));
    exactOnSamples = exactOnSamples || (exact && onSamples);
}

std::optional<double> HostClock::tickReportedAt (double position) const
{
    // Rounded positions, every one of the last few on a tick, none ever seen to keep exactly to the
    // sample count off the ticks.
    if (! positionsRounded || exactOffTicks || onTicksInARow < 3 || reportOffsets.isEmpty() || ! std::isfinite (position))
        return std::nullopt;
    // Only where every offset the reports left gives the same tick.
    const double low = std::floor ((position + reportOffsets.low) / tickBeats + 0.5);
    const double high = std::floor ((position + reportOffsets.high) / tickBeats + 0.5);
    if (low != high)
        return std::nullopt;
    return low * tickBeats;
}

std::optional<double> HostClock::nextBlockStepsFrom (double end, double beatsPerSample) const
{
    if (! positionsRounded || exactOffTicks || onTicksInARow < 3 || ! std::isfinite (end) || ! (beatsPerSample > 0.0))
        return std::nullopt;
    // (A step a thousandth of a sample or less past a sample lies on it, as the renderer places it.)
    const double wholeSamples = std::floor (0.5 * tickBeats / beatsPerSample + boundaryTolerance);
    double from = end - (wholeSamples + 1.0 - 1.0e-3) * beatsPerSample;
    if (const auto tick = tickReportedAt (end))
        from = std::min (from, *tick);
    return from;
}

std::optional<double> HostClock::nextPassPosition (const HostReport& report) const
{
    if (! played || ! report.looping || ! (report.loopEnd - report.loopStart > positionRounding))
        return std::nullopt;
    const double ppq = report.ppq;
    // A host that rounds its positions may report a block that starts a little before the end of
    // a loop it does not split at or past the end: it had not wrapped, so the block starts the
    // next pass as far on (it never plays past the loop end it was inside of).
    if (lastHostPosition < report.loopEnd - boundaryTolerance && ppq >= report.loopEnd - boundaryTolerance
        && ppq < report.loopEnd + positionRounding)
        return report.loopStart + std::max (0.0, ppq - report.loopEnd);
    if (ppq >= report.loopEnd - boundaryTolerance || ppq < report.loopEnd - positionRounding)
        return std::nullopt;
    // The clock may run up to the host's rounding ahead of it (a small relocation it continued
    // through) and wrap inside a block before the host does, which then reports the next block
    // that much before the loop end: the block continues the clock's pass as far before where the
    // last one ended (a block cut between the two wraps must not put the clock back onto the host
    // where one block across both cannot).
    if (blockWrapped && std::abs (report.loopStart - (report.loopEnd - ppq) - expectedNextPosition) <= positionRounding)
        return report.loopStart - (report.loopEnd - ppq);
    // Where the last block ended at the loop end on the clock, its pass is over also where the host
    // reports the next block within its rounding before the end: the block starts the next pass,
    // as it would inside a longer block.
    if (! blockWrapped && lastHostPosition < report.loopEnd - boundaryTolerance
        && expectedNextPosition >= report.loopEnd - boundaryTolerance && expectedNextPosition < report.loopEnd + positionRounding)
        return report.loopStart + std::max (0.0, expectedNextPosition - report.loopEnd);
    return std::nullopt;
}

HostClock::BlockStart HostClock::begin (const HostReport& report, int numSamples, double sampleRate)
{
    // A host whose project time in samples cannot go below 0 (the VST3 wrapper clamps it) reports
    // a count-in's blocks at sample position 0 while their positions lie before 0: that sample
    // position tells nothing of the host, neither a relocation nor a stray nor a speed.
    if (report.hasSamplePosition && report.samplePosition == 0 && report.ppq < -boundaryTolerance)
    {
        auto withoutSamples = report;
        withoutSamples.hasSamplePosition = false;
        return begin (withoutSamples, numSamples, sampleRate);
    }
    // A block the host reports around the loop end that lies on the clock's next pass starts it.
    if (const auto onNextPass = nextPassPosition (report))
    {
        auto wrapped = report;
        wrapped.ppq = *onNextPass;
        return begin (wrapped, numSamples, sampleRate);
    }
    const bool previousWrapped = blockWrapped;
    const double previousReportedTempo = lastReportedTempo;
    blockSamples = numSamples;
    blockRate = sampleRate;
    blockWrapped = false;

    const double ppq = report.ppq;
    const double reportedTempo = report.tempo;
    BlockStart start { Motion::starts, ppq, reportedTempo, ppq };
    onTicksInARow = onTick (ppq) ? std::min (onTicksInARow + 1, 1 << 20) : 0;
    const double speed = knownSpeed (sampleRate, reportedTempo); // as known before this block
    auto sign = SampleSign::none;
    bool movesBack = false;
    bool alongTheClock = false; // a continuing block at the previous block's tempo
    if (played)
    {
        const double offForecast = ppq - expectedNextPosition;
        const double forecast = std::max (0.0, expectedNextPosition - lastBlockPosition);
        sign = sampleSignOf (report, previousWrapped, sampleRate);
        const double back = lastHostPosition - ppq;
        const double lastMotion = (double) lastNumSamples * reportedTempo / (60.0 * sampleRate);
        // (Behind a block that wrapped inside is the loop's jump back, not running backwards.)
        movesBack = ! previousWrapped && back > positionRounding && back >= slowestMotion * lastMotion - positionRounding
            && back <= fastestMotion * lastMotion + positionRounding;
        start.motion = motionOf (report, offForecast, forecast, sign, movesBack);
        learnRounding (report, start.motion, sign, previousWrapped, sampleRate);

        // Within the host's rounding the block starts where the previous one ended. Where the
        // reported tempo changed since, the host may have ramped to it within the previous block,
        // which then ended where the mean of both tempos took it: the end nearer the host's
        // position is taken, so that a ramp's drift does not pile up within the rounding.
        double previousEnd = expectedNextPosition;
        if (lastReportedTempo > 0.0 && reportedTempo != lastReportedTempo && positionsTempo == 0.0)
        {
            const double rampedEnd = lastBlockPosition + forecast * (lastReportedTempo + reportedTempo) / (2.0 * lastReportedTempo);
            if (std::abs (ppq - rampedEnd) < std::abs (offForecast))
                previousEnd = rampedEnd;
        }
        // (Not past a loop end the host, keeping exactly to its count, has not reached yet: it
        // wraps there, nothing past it plays.)
        if (start.motion == Motion::continues && std::abs (ppq - previousEnd) <= positionRounding
            && ! (report.looping && keepsToItsCount (report) && previousEnd >= report.loopEnd - boundaryTolerance
                  && ppq < report.loopEnd - boundaryTolerance))
            start.ppq = previousEnd;
        // Where the clock was anchored in a count-in or lead-in, or on a block after a tempo
        // change, on a position no later block bore out (a lead-in the host rounded, one block a
        // host reported off its own tempo map), positions that moved exactly as the host's count
        // of samples at its reported tempo says, twice in a row, are the host's own time line:
        // the clock follows them again, so that the odd block's offset lasts no longer than the
        // evidence against it. (Off the grids hosts round to, where equal moves can be chance.
        // Elsewhere the clock keeps its count through a relocation within the host's rounding.)
        if (start.motion == Motion::continues && std::abs (offForecast) <= exactSlack)
        {
            anchorBorneOut = true;
            // (A report on a tick where the clock's count puts it bears out no anchor the host
            // reported on a tick: for a host that rounds to ticks, any anchor up to half a tick
            // off its line gives that tick after a move of whole ticks.)
            anchorDoubtful = anchorDoubtful && anchoredOnReportedTick && onTick (ppq) && ! exactOffTicks;
        }
        // A sample position that did not move on with the block shows a relocation within the
        // rounding, which the clock runs on through: the host's line then lies apart from the
        // clock's on purpose, and tells nothing of how far off it the host reported the start.
        if (start.motion == Motion::continues && anchoredOnReportedTick && report.hasSamplePosition && samplesAreConsistent
            && ! samplesFollowPositions && sign != SampleSign::onward)
            anchorDoubtful = anchoredOnReportedTick = false;
        const bool steady = start.motion == Motion::continues && ! lastHeld && ! previousWrapped && reportedTempo == lastReportedTempo
            && std::abs ((ppq - lastHostPosition) - (double) lastNumSamples * reportedTempo / (60.0 * sampleRate)) <= exactSlack
            && ! (onRoundingGrid (ppq) && onRoundingGrid (lastHostPosition));
        steadyMoves = steady ? steadyMoves + 1 : 0;
        alongTheClock = start.motion == Motion::continues && ! lastHeld && ! previousWrapped && reportedTempo == lastReportedTempo;
        if (steadyMoves >= 2 && ! anchorBorneOut && std::abs (ppq - start.ppq) > exactSlack)
            start.ppq = ppq;
        // The loop's jump back reported within the host's rounding of the loop start, off it by
        // more than a whole-sample host's fraction of a sample after it (a host that rounds its
        // positions but not its loop's ends), starts the pass at the loop start, as a wrap inside
        // a block does.
        const double offLoopStart = ppq - report.loopStart;
        if (start.motion == Motion::jumps && report.looping && expectedNextPosition >= report.loopEnd - positionRounding
            && offForecast < -positionRounding && std::abs (offLoopStart) <= positionRounding
            && (offLoopStart < 0.0 || offLoopStart >= reportedTempo / (60.0 * sampleRate)))
            start.ppq = report.loopStart;
    }
    const bool plays = start.motion != Motion::holds && start.motion != Motion::reverses;
    // A block that moved on at the speed known before it, not by the previous block's length, moves
    // at it.
    bool movedAtSpeed = start.motion == Motion::continues && speed > 0.0 && sign == SampleSign::onward && ! lastHeld && ! previousWrapped
        && report.samplePosition - lastSamplePosition != lastNumSamples;
    if (plays)
        lastReportedTempo = reportedTempo;
    if (start.motion != Motion::holds)
        learnSpeed (report, previousWrapped, sampleRate);
    // So does a continuing block that showed the speed where the blocks before it were too few to
    // (not from a sample position that follows rounded positions: its strays are their rounding).
    double speedInUse = speed;
    if (speed == 0.0 && start.motion == Motion::continues && speedShownByLast && ! samplesFollowPositions)
    {
        speedInUse = knownSpeed (sampleRate, reportedTempo);
        movedAtSpeed = speedInUse > 0.0;
    }
    if (plays)
    {
        movingHadSamplePosition = report.hasSamplePosition;
        movingSamplePosition = report.samplePosition;
        movingHostPosition = ppq;
        movingNumSamples = numSamples;
        heldSamples = 0;
    }
    else
        heldSamples += numSamples;
    if (! played || std::abs (ppq - lastHostPosition) > positionRounding)
        lastMovedBack = movesBack;
    lastReversed = start.motion == Motion::reverses;
    lastHostPosition = ppq;
    lastLoopSamples = report.looping ? (report.loopEnd - report.loopStart) * 60.0 * sampleRate / reportedTempo : 0.0;
    lastLooping = report.looping;
    lastLoopStart = report.loopStart;
    lastLoopEnd = report.loopEnd;
    lastHadSamplePosition = report.hasSamplePosition;
    lastSamplePosition = report.samplePosition;
    lastNumSamples = numSamples;
    lastHeld = start.motion == Motion::holds;

    // A jump where blocks of different lengths have just shown the host's speed moves at it. Where
    // the blocks cannot tell the speed from equal nudges, it moves at the slower of the two: no
    // step plays before the host reaches it, and the steps of a gap play with the next block.
    const double shownSpeed = start.motion == Motion::jumps ? knownSpeed (sampleRate, reportedTempo) : 0.0;
    // A block the host's sample position says it relocated to continues where that was within
    // its rounding, but how far its position moved tells nothing of the tempo: the measurements
    // start afresh from it.
    const auto measuredAs = start.motion == Motion::continues && sign == SampleSign::relocated ? Motion::starts : start.motion;
    measureTempo (report, measuredAs, sign, shownSpeed > 0.0 && (speedBlocksDiffer || shownSpeed < 1.0) ? shownSpeed : speedInUse,
                  movedAtSpeed, sampleRate);
    if (positionsTempo > 0.0)
        start.tempo = positionsTempo;
    const double lineTempo = fitLine (report, measuredAs, sampleRate);
    if (lineTempo > 0.0)
        start.tempo = lineTempo;
    start.stepsFrom = start.motion == Motion::starts || start.motion == Motion::jumps
        ? putBackOntoStep (report, start.ppq, start.tempo, sampleRate)
        : start.ppq;
    const bool shifted = alongTheClock && start.tempo == reportedTempo && followRoundedReports (report, start, sampleRate);
    if (! alongTheClock || start.tempo != reportedTempo)
        offsetBlocks = 0;

    // A count-in's first block (or one it jumped to) reported on the 1/1920-beat grid (a host that
    // rounds its positions to it: a count-in's exact start rarely lies on it; where the host's
    // positions were seen exact, it is no sign) that ends, on the clock, within half a tick of 0
    // ends at 0 (within the host's rounding of where it was reported): the count-in ends
    // where the music starts, at the next block's reported start, and the first step plays there,
    // at its first sample, under the parameters the host gives with that block, not a few
    // samples early in the count-in and every later step as early (an export's lead-in block does
    // this). A continuing block does so only where the host's report puts its end on the other
    // side of 0 than the clock's count does (a lead-in cut into blocks the host rounded): the
    // host then starts the next block at 0; elsewhere it keeps the clock's count.
    const auto endsOnOtherSide = [&] {
        const double perSample = start.tempo / (sampleRate * 60.0);
        return ((report.ppq + (double) numSamples * perSample) <= 0.0) != ((start.ppq + (double) numSamples * perSample) <= 0.0);
    };
    // (A block of a count-in the host reports before 0 on a tick lies before 0, wherever the clock's
    // count from an anchor no block bore out puts it: a block before it ended short of 0.)
    if (start.motion == Motion::continues && anchorDoubtful && report.ppq < 0.0 && start.ppq >= 0.0 && onTick (report.ppq)
        && ! (positionsExact && ! positionsRounded))
        start.ppq = start.stepsFrom = report.ppq;
    if ((start.motion == Motion::starts || start.motion == Motion::jumps
         || (start.motion == Motion::continues && (endsOnOtherSide() || anchorDoubtful)))
        && start.ppq < 0.0 && endsCountInAtZero (report, start, numSamples, sampleRate))
    {
        start.ppq = -(double) numSamples * start.tempo / (sampleRate * 60.0);
        start.stepsFrom = start.ppq;
    }

    // The clock runs on from its anchor while the block starts where the previous one ended at
    // the same tempo, and is anchored afresh where it does not; a held block leaves it as it is.
    const bool anchors = plays && (start.motion != Motion::continues || start.ppq != expectedNextPosition || start.tempo != clockTempo);
    // A host that rounds its reports to the nearest tick reports each block within half a tick
    // of its own line: the blocks since the clock was anchored leave a range of offsets of that
    // line from the clock's.
    if (plays && (anchors || ! reportOffsets.narrow (report.ppq - start.ppq)))
        reportOffsets.startAt (report.ppq - start.ppq);
    if (anchors)
    {
        anchorBorneOut = ! (start.ppq < 0.0 || (played && previousReportedTempo > 0.0 && reportedTempo != previousReportedTempo));
        if (! shifted)
        {
            // A start or relocation reported on a tick may lie up to half a tick off it on the
            // host's line (a host that rounds to ticks reports it there): the blocks after it
            // narrow that down as after a tempo change, unless the host was seen to keep exactly
            // to its samples off the ticks.
            anchoredOnReportedTick = anchorBorneOut && (start.motion == Motion::starts || start.motion == Motion::jumps) && ! exactOffTicks
                && start.ppq == report.ppq && onTick (report.ppq);
            anchorDoubtful = ! anchorBorneOut || anchoredOnReportedTick;
            offsetShown = false;
            offsetBlocks = 0;
        }
        clockAnchor = start.ppq;
        clockSamples = 0;
        clockTempo = start.tempo;
        // A host that counts whole samples reports its loop start at the sample after it.
        const double afterLoopStart = start.ppq - report.loopStart;
        lateBeats = report.looping && afterLoopStart > 0.0 && afterLoopStart < start.tempo / (60.0 * sampleRate) ? afterLoopStart : 0.0;
    }
    if (plays)
        lastBlockPosition = start.ppq;
    return start;
}

void HostClock::measureTempo (const HostReport& report, Motion motion, SampleSign sign, double speed, bool movedAtSpeed, double sampleRate)
{
    const double ppq = report.ppq;
    const double reportedTempo = report.tempo;
    // The tempo the positions show, over continuing blocks the host reported at one tempo.
    if (motion == Motion::holds || motion == Motion::reverses)
        tempoBaseSamples = -1; // the held position says nothing of the tempo
    else if (motion != Motion::continues || tempoBaseSamples < 0 || reportedTempo != tempoBaseReported
             || (movedAtSpeed && positionsTempo == 0.0))
    {
        // A host known to run at another speed moves its positions at it from the first block
        // (and from one that just moved on at it while its blocks were placed by the reported tempo).
        positionsTempo = reportedTempo * speed;
        positionsTempoBeats = speed > 0.0 ? std::numeric_limits<double>::max() : 0.0; // (sample counts: exact)
        lastMeasuredTempo = 0.0;
        tempoBasePosition = ppq;
        tempoBaseSamples = 0;
        tempoBaseReported = reportedTempo;
        tempoBaseOnward = true;
    }
    else
    {
        tempoBaseOnward = tempoBaseOnward && sign == SampleSign::onward;
        const double reportedBeats = reportedTempo * (double) tempoBaseSamples / (60.0 * sampleRate);
        // (Over a shorter stretch where the positions moved further off the reported tempo than
        // the host's rounding could take them, by far: a first, rougher measurement.)
        if (reportedBeats < tempoBaseBeats && std::abs ((ppq - tempoBasePosition) - reportedBeats) < 4.0 * positionRounding)
            return;
        // A nudge of the host's position also moves it off the reported tempo, but once: the
        // tempo the positions show is taken when two stretches in a row show it, or at once where
        // the host's sample position moved on with every block of the stretch (a host at another
        // speed, or a ramp reported with its first tempo).
        const double moved = ppq - tempoBasePosition;
        const double measured = moved > 0.0 && std::abs (moved - reportedBeats) > positionRounding
            ? std::clamp (reportedTempo * moved / reportedBeats, reportedTempo / largestTempoMismatch, reportedTempo * largestTempoMismatch)
            : 0.0;
        // Positions within the host's rounding of both the reported tempo and the one the blocks
        // are placed by, where every block moved on by its sample position, tell no other tempo
        // yet: it stands, and the measurement goes on over the longer stretch, where a speed close
        // to the reported tempo shows.
        const double standingBeats
            = (positionsTempo > 0.0 ? positionsTempo : reportedTempo) * (double) tempoBaseSamples / (60.0 * sampleRate);
        if (measured == 0.0 && tempoBaseOnward && reportedBeats < 1.0 && std::abs (moved - standingBeats) <= positionRounding)
            return;
        if (measured > 0.0
            && (tempoBaseOnward
                || (lastMeasuredTempo > 0.0 && std::abs (measured - lastMeasuredTempo) <= tempoAgreement * lastMeasuredTempo)))
        {
            positionsTempo = measured;
            positionsTempoBeats = reportedBeats;
        }
        else if (measured == 0.0 && (tempoBaseOnward || lastMeasuredTempo == 0.0))
            positionsTempo = 0.0;
        // A measurement that agrees with the last one to the host's rounding goes on over the
        // longer stretch (up to a beat), where the rounding weighs less.
        const bool extends = measured > 0.0 && lastMeasuredTempo > 0.0 && tempoBaseOnward && reportedBeats < 1.0
            && std::abs (measured - lastMeasuredTempo) <= 0.02 * lastMeasuredTempo;
        lastMeasuredTempo = measured;
        if (extends)
            return;
        tempoBasePosition = ppq;
        tempoBaseSamples = 0;
        tempoBaseOnward = true;
    }
}

void HostClock::TempoRange::startAt (double position, int64_t samples, double positionSlack)
{
    slack = positionSlack;
    basePosition = position;
    baseSamples = samples;
    low = 0.0;
    high = std::numeric_limits<double>::max();
    narrowed = false;
    narrowings = 0;
}

bool HostClock::TempoRange::narrow (double position, int64_t samples)
{
    const auto since = samples - baseSamples;
    if (since <= 0)
        return true;
    const double moved = position - basePosition;
    const double newLow = std::max (low, (moved - slack) / (double) since);
    const double newHigh = std::min (high, (moved + slack) / (double) since);
    if (newLow > newHigh)
        return false;
    low = newLow;
    high = newHigh;
    narrowed = true;
    ++narrowings;
    return true;
}

bool HostClock::TempoRange::holds (double tempo, double sampleRate) const
{
    const double perSample = tempo / (60.0 * sampleRate);
    return perSample >= low && perSample <= high;
}

void HostClock::LineFit::startAt (double position, int64_t samples, double slack)
{
    all.startAt (position, samples, slack);
    later.startAt (position, samples, slack);
}

void HostClock::LineFit::add (double position, int64_t samples, double previousPosition, int64_t previousSamples)
{
    const bool wasNarrowed = all.narrowed;
    if (! all.narrow (position, samples))
    {
        all.startAt (previousPosition, previousSamples, all.slack);
        all.narrow (position, samples);
        later.startAt (position, samples, all.slack);
    }
    else if (! wasNarrowed || ! later.narrow (position, samples))
        later.startAt (position, samples, all.slack);
}

bool HostClock::LineFit::leavesOut (double tempo, double sampleRate) const
{
    // A first block moved off the tempo may have been nudged: the blocks after it must leave it
    // out too.
    return ! all.holds (tempo, sampleRate) && later.narrowed && ! later.holds (tempo, sampleRate);
}

double HostClock::fitLine (const HostReport& report, Motion motion, double sampleRate)
{
    // The positions of continuing blocks at one reported tempo, each within the host's rounding
    // of where a steady motion takes them, leave a range of tempos that could have taken them
    // there from the first; it narrows with the samples they cover, whatever the blocks' sizes (a
    // tiny block narrows it little). Where the positions bend off every such tempo (a ramp, a
    // nudge), the range starts again from the block before. Positions that lie on one line to
    // the arithmetic's precision (a host that does not round them) tell the tempo exactly.
    const double ppq = report.ppq;
    if (motion == Motion::holds || motion == Motion::reverses)
    {
        lineSamples = -1;
        return 0.0;
    }
    if (motion != Motion::continues || lineSamples < 0 || report.tempo != lineReported)
    {
        line.startAt (ppq, 0, positionRounding);
        exactLine.startAt (ppq, 0, exactSlack);
        lineSamples = linePreviousSamples = 0;
        linePreviousPosition = ppq;
        lineReported = report.tempo;
        return 0.0;
    }
    if (lineSamples <= linePreviousSamples)
        return 0.0;
    line.add (ppq, lineSamples, linePreviousPosition, linePreviousSamples);
    exactLine.add (ppq, lineSamples, linePreviousPosition, linePreviousSamples);
    linePreviousPosition = ppq;
    linePreviousSamples = lineSamples;
    // Where the reported tempo lies in the range, the positions tell no other tempo. Where it does
    // not, the middle of the range places the hits: exactly where the positions lie on one line
    // (rounded positions that moved by equal steps do too, for a few blocks: only positions off
    // the grids hosts round to, 1/1920 beat and three or four decimals, that lie on one line over
    // three blocks after the first are taken for unrounded); else unless the tempo in use lies in
    // it and was measured over a longer stretch (or from the host's sample count).
    const double toTempo = 60.0 * sampleRate;
    const auto onGrid = [ppq] (double perBeat) { return offWhole (ppq * perBeat) <= 1.0e-6; };
    if (! onGrid (1920.0) && ! onGrid (1000.0) && ! onGrid (10000.0) && exactLine.later.narrowings >= 2
        && exactLine.leavesOut (report.tempo, sampleRate))
        return std::clamp (0.5 * (exactLine.all.low + exactLine.all.high) * toTempo, report.tempo / largestTempoMismatch,
                           report.tempo * largestTempoMismatch);
    if (! line.leavesOut (report.tempo, sampleRate))
        return 0.0;
    // The speed the host's sample count shows, where it is the finer measure (its count is exact
    // to a sample or two).
    const double sampleSpeed = knownSpeed (sampleRate, report.tempo);
    if (sampleSpeed > 0.0 && line.all.holds (report.tempo * sampleSpeed, sampleRate)
        && 2.0 * speedSlack / (double) speedSamples < (line.all.high - line.all.low) / (line.all.high + line.all.low))
        return report.tempo * sampleSpeed;
    const double lineBeats = (double) (lineSamples - line.all.baseSamples) * report.tempo / toTempo;
    if (positionsTempo > 0.0 && line.all.holds (positionsTempo, sampleRate) && positionsTempoBeats > lineBeats)
        return 0.0;
    return std::clamp (0.5 * (line.all.low + line.all.high) * toTempo, report.tempo / largestTempoMismatch,
                       report.tempo * largestTempoMismatch);
}

bool HostClock::followRoundedReports (const HostReport& report, BlockStart& start, double sampleRate)
{
    // A host that rounds its positions to the nearest tick reports each block within half a tick
    // of where it lies. Where the clock was anchored on one report it could not check (a tempo
    // change's first block, which a host may report off its own tempo map, or a count-in), the
    // blocks after it at one tempo leave a range of offsets of the clock from the host's time
    // line. Once three of them leave out the clock's own, the clock follows the range as it
    // narrows, so that the odd block's offset does not last to the end of the song; an anchor
    // the range never left out stands.
    if (! anchorDoubtful || ! onTick (report.ppq) || ! (start.tempo > 0.0))
    {
        offsetBlocks = 0;
        return false;
    }
    const double perSample = start.tempo / (60.0 * sampleRate);
    const double off = report.ppq - start.ppq;
    if (offsetBlocks > 0 && offsets.narrow (off))
        ++offsetBlocks;
    else
    {
        offsets.startAt (off);
        offsetBlocks = 1;
        offsetShown = false;
    }
    offsetShown = offsetShown || (offsetBlocks >= 3 && (offsets.low > 0.0 || offsets.high < 0.0));
    if (offsetBlocks >= maxOffsetBlocks)
        anchorDoubtful = false; // the range is as narrow as the host's rounding lets it get
    // (Half a sample past the middle, and short of the range's end: a hit on a whole sample of the
    // host's time line lands on it while the middle lies within half a sample of the truth either
    // way, also where the host rounded a position half a tick up, which puts the truth at the
    // range's start and its middle half a sample on.)
    const double middle = 0.5 * (offsets.low + offsets.high);
    const double shift = std::min (offsets.high - std::min (0.01 * perSample, offsets.high - middle), middle + 0.5 * perSample);
    if (! offsetShown || std::abs (shift) <= 0.01 * perSample)
        return false;
    start.ppq += shift;
    start.stepsFrom = start.ppq;
    offsets.low -= shift;
    offsets.high -= shift;
    return true;
}

bool HostClock::endsCountInAtZero (const HostReport& report, const BlockStart& start, int numSamples, double sampleRate) const
{
    const double ppq = report.ppq;
    if (! (ppq < 0.0) || (positionsExact && ! positionsRounded) || ! (start.tempo > 0.0))
        return false;
    const double end = start.ppq + (double) numSamples * start.tempo / (sampleRate * 60.0);
    if (end == 0.0 || std::abs (end) > 0.5 * tickBeats + boundaryTolerance)
        return false;
    return onTick (ppq);
}

bool HostClock::keepsToItsCount (const HostReport& report) const
{
    return report.hasSamplePosition && positionsExact && ! positionsRounded && ! samplesFollowPositions;
}

int HostClock::stretchEnd (const HostReport& report, double ppq, double tempo, int firstSample, int numSamples, double sampleRate) const
{
    // A host whose positions keep exactly to its sample count wraps where its own count reaches
    // the loop end, also where the clock runs on within its rounding off its position (a small
    // relocation it continued through); a pass it reported a fraction of a sample after the loop
    // start it may have counted from the loop start.
    double late = lateBeats;
    if (firstSample == 0 && keepsToItsCount (report) && std::abs (report.ppq - ppq) <= positionRounding)
    {
        ppq = report.ppq;
        if (const double afterLoopStart = ppq - report.loopStart; afterLoopStart > 0.0 && afterLoopStart < tempo / (60.0 * sampleRate))
            late = std::max (late, afterLoopStart);
    }
    if (! report.looping || ppq >= report.loopEnd - boundaryTolerance)
        return numSamples;
    // The next pass starts at the first sample at or past the loop end (a loop end on a sample,
    // give or take the arithmetic, is on it). A block whose last sample starts before the loop
    // end is one the host ended there: it wraps with the next block.
    const double samplesToEnd = (report.loopEnd - ppq) * 60.0 * sampleRate / tempo;
    const double wrapSample = std::ceil (samplesToEnd - sampleTolerance);
    if (wrapSample >= (double) (numSamples - firstSample))
        return numSamples;
    // Where the host reported the pass a fraction of a sample after the loop start and the block
    // ends within that fraction past the loop end, the host counted its samples to the loop end
    // from the loop start and ended the block there.
    if (late > 0.0 && std::ceil (samplesToEnd + late * 60.0 * sampleRate / tempo - sampleTolerance) >= (double) (numSamples - firstSample))
        return numSamples;
    return firstSample + std::max (1, (int) wrapSample);
}

double HostClock::wrapTo (const HostReport& report, double tempo, int firstSample, double sampleRate)
{
    // A host whose positions are its count of whole samples from 0 (the block's position lies on
    // its sample position) plays each pass from the first whole sample at or after the loop
    // start; one that counts a pass from the loop start, from the loop start.
    const double perSample = tempo / (60.0 * sampleRate);
    double passStart = report.loopStart;
    // (A sample position that follows the host's rounded positions lies on them now and then.)
    if (report.hasSamplePosition && ! samplesFollowPositions
        && std::abs (report.ppq / perSample - (double) report.samplePosition) <= wholeSampleTolerance)
        passStart = std::max (report.loopStart, std::ceil (report.loopStart / perSample - wholeSampleTolerance) * perSample);
    // (The pass starts where the host's loop does: the clock keeps its count from there.)
    clockAnchor = passStart;
    anchorBorneOut = true;
    anchorDoubtful = offsetShown = anchoredOnReportedTick = false;
    offsetBlocks = 0;
    clockSamples = -firstSample;
    lastBlockPosition = passStart;
    lateBeats = 0.0;
    blockWrapped = true;
    return passStart;
}

void HostClock::finish()
{
    played = true;
    clockSamples += blockSamples;
    // Multiplied before dividing, as hosts compute their positions: a block that ends on a bar
    // line ends on it exactly.
    expectedNextPosition = clockAnchor + (double) clockSamples * clockTempo / (blockRate * 60.0);
    // The positions of a block that wrapped measure no tempo.
    tempoBaseSamples = blockWrapped || tempoBaseSamples < 0 ? -1 : tempoBaseSamples + blockSamples;
    lineSamples = blockWrapped || lineSamples < 0 ? -1 : lineSamples + blockSamples;
    movingWrapped = blockWrapped;
}
} // namespace Dravo
