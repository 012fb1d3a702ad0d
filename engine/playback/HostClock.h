#pragma once

#include <cstdint>
#include <optional>

namespace Dravo
{
// What a host reports for one block, on its own line (quarter notes and beats per minute).
struct HostReport
{
    double ppq = 0.0;
    double tempo = 120.0; // the tempo reported with the block, else the last one reported
    // The host's project time in samples, where it gives one.
    bool hasSamplePosition = false;
    int64_t samplePosition = 0;
    bool looping = false; // with a loop of usable ends
    double loopStart = 0.0, loopEnd = 0.0;
    // The length of one step on the host's line: a start, jump or loop's jump back reported a
    // fraction of a sample after a step starts on that step.
    double stepBeats = 0.25;
};

// The plug-in's clock: decides from what the host reports for a block whether the block starts
// playback, continues the previous one, holds or jumps, where it starts and at what tempo its
// hits are placed, never from how the host cut its blocks. Between relocations the blocks run on
// the clock's own count of samples from an anchor, not on the host's rounded positions. Audio
// thread only; no allocation, no lock.
class HostClock
{
public:
    enum class Motion
    {
        starts, // the first block played since the transport started, was prepared or bypassed
        continues, // follows on from the previous block (nothing played twice, nothing skipped)
        holds, // the host holds its position while it plays: nothing plays
        jumps, // a relocation or the host loop's jump back: the sounding notes end
        reverses // the host runs backwards: nothing plays, the sounding notes end
    };

    struct BlockStart
    {
        Motion motion;
        double ppq; // where the block starts on the host's line
        double tempo; // by which its hits are placed, on the host's line
        // Where its steps begin: ppq, or for a start or jump reported less than a sample (or
        // the host's rounding) after a step, that step, which then plays at the first sample.
        double stepsFrom;
    };

    // The transport stopped, the instance was prepared or bypassed: the next block starts afresh.
    void reset();

    // The first call for a playing block (numSamples > 0, sampleRate > 0).
    BlockStart begin (const HostReport& report, int numSamples, double sampleRate);

    // Where the stretch from firstSample at position ppq ends within a block of numSamples: at the
    // host loop's end when the block holds it, else at numSamples. A block the host ended at the
    // loop end, give or take a sample, does not wrap inside.
    int stretchEnd (const HostReport& report, double ppq, double tempo, int firstSample, int numSamples, double sampleRate) const;

    // The block wrapped at the host loop's end: from firstSample on it runs from the pass's start,
    // which is returned: the loop start, or for a host on the whole-sample grid the first whole
    // sample at or after it.
    double wrapTo (const HostReport& report, double tempo, int firstSample, double sampleRate);

    // After a block that did not hold: the clock moves on by the block's samples.
    void finish();

    // Whether a block played since the last reset, and where the clock says it ended.
    bool hasPlayed() const { return played; }
    double previousEnd() const { return expectedNextPosition; }

    // The finest grid hosts round their positions to (a tick, in beats).
    static constexpr double tickBeats = 1.0 / 1920.0;

    // Where a host seen to round its positions to the nearest tick will report a block that starts
    // at `position` on the clock: the tick that every offset of its line from the clock's its
    // reports left gives (none for any other host, or while they leave two).
    std::optional<double> tickReportedAt (double position) const;

    // Where the steps begin that a host seen to round its positions to the nearest tick hands, by
    // the Section and mutes it gives, to the next block, which starts at `end` on the clock: a block
    // that starts up to half a tick after a step's first sample is reported on that step, so the
    // steps whose first sample lies within half a tick before `end` are the next block's, and so
    // are those from the tick it will report the next block at (none for any other host).
    std::optional<double> nextBlockStepsFrom (double end, double beatsPerSample) const;

private:
    // The offsets (in beats) of a host's line from the clock's that its reports, each rounded to
    // the nearest tick, leave: each lies within half a tick of where its block does.
    struct TickOffsets
    {
        double low = 0.0, high = -1.0; // (empty)
        bool isEmpty() const { return ! (low <= high); }
        void startAt (double off);
        // False, leaving the range as it was, where it holds no offset the report allows.
        bool narrow (double off);
    };

    // What the host's sample position says of the block: nothing (none given, or not in step with
    // the blocks), that the host moved on by exactly the previous block's length, or that it
    // relocated.
    enum class SampleSign
    {
        none,
        onward,
        relocated
    };
    SampleSign sampleSignOf (const HostReport& report, bool previousWrapped, double sampleRate) const;
    bool movesWithPositions (const HostReport& report, double sampleRate) const;
    bool keepsToItsCount (const HostReport& report) const;
    // Whether a block that starts before 0 is a count-in's last, which the host rounded past or
    // short of 0.
    bool endsCountInAtZero (const HostReport& report, const BlockStart& start, int numSamples, double sampleRate) const;
    // Where a block reported around the host loop's end lies on the clock's next pass (none: it
    // does not).
    std::optional<double> nextPassPosition (const HostReport& report) const;
    void learnSpeed (const HostReport& report, bool previousWrapped, double sampleRate);
    Motion motionOf (const HostReport& report, double offForecast, double forecast, SampleSign sign, bool movesBack) const;
    double putBackOntoStep (const HostReport& report, double ppq, double tempo, double sampleRate) const;
    void measureTempo (const HostReport& report, Motion motion, SampleSign sign, double speed, bool movedAtSpeed, double sampleRate);
    void learnRounding (const HostReport& report, Motion motion, SampleSign sign, bool previousWrapped, double sampleRate);

    bool played = false;
    double lastBlockPosition = -1.0; // where the previous block (its last stretch) started
    double expectedNextPosition = -1.0; // where it ended
    double lastHostPosition = 0.0; // the position the host reported for the previous block
    double lastReportedTempo = 0.0; // and the tempo
    bool lastHadSamplePosition = false;
    int64_t lastSamplePosition = 0; // the host's sample position of the previous block
    int lastNumSamples = 0;
    double lastLoopSamples = 0.0; // the length of the host's loop then, in samples (0: none)
    bool lastLooping = false; // and the loop itself
    double lastLoopStart = 0.0, lastLoopEnd = 0.0;
    bool lastHeld = false;
    // The last block that moved the music (not held): its sample position and length, whether it
    // wrapped inside, and the samples held since. After a hold the host's sample position is
    // judged against it.
    bool movingHadSamplePosition = false, movingWrapped = false;
    int64_t movingSamplePosition = 0, movingNumSamples = 0, heldSamples = 0;
    double movingHostPosition = 0.0;
    // A host at another speed than its tempo says moves its sample position and its positions
    // together by that speed times each block's length: they moved speedMoved samples over
    // speedSamples samples of blocks since it was seen at that speed (0: it was not). Kept across
    // stops and relocations: it is the host's.
    int64_t speedMoved = 0, speedSamples = 0;
    int speedBlocks = 0; // the blocks that showed it: two in a row tell a speed from a relocation
    int64_t speedFirstBlock = 0, speedFirstOff = 0; // the length of the first of them, and how far it moved off it
    bool speedBlocksDiffer = false; // whether their lengths differ enough to tell it from nudges
    bool speedShownByLast = false; // whether the last block that moved showed it
    double knownSpeed (double sampleRate, double tempo) const; // 0: none known
    bool atKnownSpeed (int64_t moved, int64_t numSamples) const;
    // Whether the last block lay behind the one before by about a block's motion, and whether it
    // was taken for running backwards.
    bool lastMovedBack = false, lastReversed = false;
    // The host's sample position moved by a block's length (kept across stops: it is the host's).
    bool samplesAreConsistent = false;
    // Whether the host's positions were seen off its own sample count (it rounds them): a
    // position reported again after a block shorter than its rounding is then no hold. Kept
    // across stops: it is the host's.
    bool positionsRounded = false;
    // Whether they were seen to keep exactly to it (never rounded): only then is the same position
    // again after a block shorter than the host's rounding a hold. Kept across stops too.
    bool positionsExact = false;
    // Whether a move that showed it started or ended off the grid of ticks hosts round to (a move
    // by whole ticks between positions on them shows it by chance for a host that rounds to
    // them), whether one lay on the host's whole-sample count (which shows it unless the host's
    // sample position strays), and whether it ever strayed within the rounding. Kept across stops.
    bool exactOffTicks = false, exactOnSamples = false, strayed = false;
    // The blocks in a row the host reported on the grid of ticks.
    int onTicksInARow = 0;
    // Those the reports since the clock was anchored leave.
    TickOffsets reportOffsets;
    // Whether the host's sample position was seen to follow its rounded positions (it strayed
    // from the blocks' lengths within the rounding): it then tells no relocation. Kept across
    // stops too, until a block moves it by its length while the positions moved more than a
    // sample off that; straysInARow counts the blocks in a row that strayed so.
    bool samplesFollowPositions = false;
    int straysInARow = 0;
    // The continuing blocks in a row whose positions moved exactly by the host's count of samples.
    int steadyMoves = 0;
    // Whether the clock's anchor stands: it was anchored outside a count-in at an unchanged tempo,
    // on the loop's start, or a block since lay exactly where its count put it.
    bool anchorBorneOut = false;
    // Whether it was anchored on one report no block could check yet (a tempo change's first
    // block, a count-in): a host's rounded reports may then move it. The range of offsets of the
    // clock from the host's time line that the reports since leave (in beats), how many, and
    // whether the range left out the clock's own offset.
    bool anchorDoubtful = false, offsetShown = false;
    // Whether it is a start or relocation the host reported on a tick, which a host that rounds
    // to ticks may have reported up to half a tick off its line: a later report on a tick where
    // the clock's count puts it then bears out nothing (after a move by whole ticks it lies there
    // whatever the anchor's offset within the rounding).
    bool anchoredOnReportedTick = false;
    TickOffsets offsets;
    int offsetBlocks = 0;
    bool followRoundedReports (const HostReport& report, BlockStart& start, double sampleRate);
    // The anchor: the position the clock was last anchored at, the samples played since and the
    // tempo. Positions are computed from it as a host computes them, not summed block by block.
    double clockAnchor = 0.0;
    int64_t clockSamples = 0;
    double clockTempo = 120.0;
    // How far after the host loop's start, by less than a sample, the clock was last anchored (a
    // host that counts whole samples reports a loop start between two samples at the sample
    // after): the host counts its pass from the loop start, so its end lies that much further on.
    double lateBeats = 0.0;
    // The tempo the host's positions show, measured over a stretch of continuing blocks that the
    // host reported at one tempo (tempoBaseSamples < 0: none under way). positionsTempo is 0 while
    // the positions agree with the reported tempo.
    double tempoBasePosition = 0.0;
    int64_t tempoBaseSamples = -1;
    double tempoBaseReported = 0.0;
    double positionsTempo = 0.0;
    // Whether every block of the stretch under way moved on by its sample position (in step, or at
    // the speed the host runs at): its measurement is taken at once, not only when a second agrees.
    bool tempoBaseOnward = false;
    double lastMeasuredTempo = 0.0; // the previous stretch's measurement, 0 where it agreed
    double positionsTempoBeats = 0.0; // the stretch positionsTempo was measured over (in beats)
    // The range of tempos (in beats per sample) that took the host's positions from a block's
    // start at basePosition to those of the continuing blocks after it, each within its rounding.
    struct TempoRange
    {
        double basePosition = 0.0;
        int64_t baseSamples = 0;
        double low = 0.0, high = 0.0;
        double slack = 0.0; // how far off it (in beats) a position may lie
        bool narrowed = false; // by a block after the first
        int narrowings = 0; // by how many
        void startAt (double position, int64_t samples, double positionSlack);
        bool narrow (double position, int64_t samples); // false: no tempo took them there
        bool holds (double tempo, double sampleRate) const;
    };
    // Over continuing blocks at one reported tempo, and over those from the second on.
    struct LineFit
    {
        TempoRange all, later;
        void startAt (double position, int64_t samples, double slack);
        void add (double position, int64_t samples, double previousPosition, int64_t previousSamples);
        bool leavesOut (double tempo, double sampleRate) const;
    };
    // Within the host's rounding, and to the arithmetic's precision. lineSamples: since the first
    // block (< 0: none under way); the last block's start.
    LineFit line, exactLine;
    int64_t lineSamples = -1, linePreviousSamples = 0;
    double linePreviousPosition = 0.0, lineReported = 0.0;
    double fitLine (const HostReport& report, Motion motion, double sampleRate);
    // This block, between begin and finish.
    int blockSamples = 0;
    double blockRate = 48000.0;
    bool blockWrapped = false;
};
} // namespace Dravo
