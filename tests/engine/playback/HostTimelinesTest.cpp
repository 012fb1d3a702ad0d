// Whether a block continues the previous one, holds or jumps must depend on the host's positions
// (and its loop), never on how the host cut its blocks. Each timeline here (blocks of 1 to 16,384
// samples, positions rounded or not, tempo ramps reported or not, held blocks, loops split or
// not, stops, relocations, bypass) is played as the host cuts it and again on the same sample
// clock in blocks of at most 32 samples at exact positions: the same note-ons, at the same
// samples where neither rounding nor a ramp is involved, and every note-on ended once.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"

#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using DravoTest::Harness;
using DravoTest::Message;
using DravoTest::patternWith;
using DravoTest::sectionWith;

constexpr int largestBlock = 16384;
constexpr int exactPiece = 32;
constexpr double hostGrid = 1.0 / 1920.0;
// How far off a host's positions the clock may run on (a block within it continues).
constexpr double hostGridAllowance = 0.001;

// A position on the host's grid (so that a relocation lands where a rounding host puts it).
double onGrid (double ppq) { return std::round (ppq / hostGrid) * hostGrid; }

struct HostBlock
{
    int samples = 0;
    double ppq = 0.0, bpm = 120.0;
    bool playing = true, bypassed = false, looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    bool hasTime = false; // the host's project time in samples, where it gives one
    juce::int64 time = 0;
};

struct Timeline
{
    double rate = 48000.0;
    std::vector<HostBlock> host, exact;
    bool rounded = false, ramps = false, bypasses = false;
    // A host that counts whole samples reports a start or relocation between two samples at the
    // sample after it, where the exact timeline's first sample lies: only the counts compare.
    bool wholeSamples = false;
    std::string story; // what the host did, for a failure's message
};

// Builds a host's timeline block by block and, beside it, the same sample clock cut into pieces
// of at most 32 samples (the odd rest first) whose positions and tempos are exact.
class TimelineBuilder
{
public:
    TimelineBuilder (double rate, double startBpm, double ppq, bool rounded) : bpm (startBpm), position (ppq)
    {
        timeline.rate = rate;
        timeline.rounded = rounded;
        hostSamples = ppq * 60.0 * rate / startBpm;
        say ("at " + std::to_string (ppq) + (rounded ? " rounded" : "") + ", " + std::to_string (startBpm) + " bpm");
    }

    // Plays n samples, the tempo moving linearly to endBpm within them; the host reports the tempo
    // at the block's start, or reportedBpm when one is given (a stale ramp).
    void play (int n, double endBpm = 0.0, double reportedBpm = 0.0)
    {
        if (endBpm <= 0.0)
            endBpm = bpm;
        if (endBpm != bpm)
            timeline.ramps = true;
        say ("play " + std::to_string (n) + (endBpm != bpm ? " to " + std::to_string (endBpm) + " bpm" : "")
             + (reportedBpm > 0.0 ? " reported at " + std::to_string (reportedBpm) : ""));

        while (n > 0)
        {
            int length = n;
            // A host that splits its blocks at the loop end.
            const double perSample = bpm / (60.0 * timeline.rate);
            if (looping && splits && position < loopEnd && position + n * perSample >= loopEnd)
                length = std::max (1,
                                   std::min (n,
                                             (int) (splitsPastEnd ? std::ceil ((loopEnd - position) / perSample - 1.0e-3)
                                                                  : std::lround ((loopEnd - position) / perSample))));
            moving (length, bpm + (endBpm - bpm) * length / n, reportedBpm, false);
            n -= length;
        }
    }

    // The host reports the previous block's position again for a block.
    void hold (int n)
    {
        say ("hold " + std::to_string (n));
        moved = true;
        auto block = timeline.host.back();
        block.samples = n;
        timeline.host.push_back (block);
        auto piece = timeline.exact.back();
        forEachPiece (n, [&] (int, int size) {
            piece.samples = size;
            timeline.exact.push_back (piece);
        });
    }

    void stop (int n)
    {
        leaveClearOfSteps();
        say ("stop " + std::to_string (n));
        moved = afterBypass = wrapped = false;
        HostBlock block { n, reported (position), bpm, false };
        stampHost (block, position);
        timeline.host.push_back (block);
        stamp (block, position);
        forEachPiece (n, [&] (int, int size) {
            block.samples = size;
            block.ppq = position;
            timeline.exact.push_back (block);
        });
    }

    void bypass (int n)
    {
        leaveClearOfSteps();
        // A host that counts whole samples reports the start after a bypass up to a sample past
        // where it lies: where that carries it past the clock's allowance after a step (a host's
        // rounding), whether the start plays that step is the host's call, not the clock's. The
        // bypass ends clear of it.
        if (countsWholeSamples)
        {
            const double perSample = bpm / (60.0 * timeline.rate);
            for (int i = 0; i < 4; ++i)
            {
                const double end = positionAfter (n, n, bpm);
                if (std::abs (end - 0.25 * std::floor (end / 0.25) - hostGridAllowance) >= 2.0 * perSample)
                    break;
                n += 4;
            }
        }
        say ("bypass " + std::to_string (n));
        timeline.bypasses = true;
        moving (n, bpm, 0.0, true);
    }

    void relocate (double ppq)
    {
        leaveClearOfSteps();
        say ("to " + std::to_string (ppq));
        moved = wrapped = false;
        hostSamples += (ppq - position) * 60.0 * timeline.rate / bpm;
        position = ppq;
    }

    // A host that reports its project time in samples; with wholeSamples its positions are those
    // of whole samples, a position between two samples reported at the later one.
    void givesSamplePositions (bool wholeSamples)
    {
        say (wholeSamples ? "whole samples" : "sample positions");
        givesTime = true;
        countsWholeSamples = timeline.wholeSamples = wholeSamples;
    }

    // A host whose sample position says nothing of its blocks: one that follows its own rounded
    // positions, or one that stays 0. The exact timeline gives none, so both mean the positions.
    void samplePositionFollowsPositions()
    {
        say ("sample position following the positions");
        sampleForm = SampleForm::following;
    }

    // A host whose project time in samples cannot go below 0 (the VST3 wrapper clamps a count-in's
    // negative one): before 0 it reports sample position 0 (the exact timeline keeps its own).
    void clampsSamplePositionBeforeZero()
    {
        say ("sample position clamped at 0");
        clampsBeforeZero = true;
    }

    void samplePositionStaysZero()
    {
        say ("sample position 0");
        sampleForm = SampleForm::stuck;
    }

    void loop (double start, double end, bool hostSplits, bool pastEnd = false)
    {
        say ("loop " + std::to_string (start) + " to " + std::to_string (end) + (hostSplits ? " split" : " not split")
             + (pastEnd ? " past its end" : ""));
        looping = true;
        splits = hostSplits;
        splitsPastEnd = pastEnd;
        loopStart = start;
        loopEnd = end;
    }

    void endLoop()
    {
        say ("loop off");
        looping = false;
    }

    // The end plays on steadily for half a second, so that whatever a ramp left is settled.
    Timeline finished()
    {
        for (int i = 0; i < 24; ++i)
            play (1000);
        return timeline;
    }

    double at() const { return position; }
    double tempo() const { return bpm; }
    bool isLooping() const { return looping; }

    Timeline timeline;

private:
    void say (const std::string& text)
    {
        if (timeline.story.size() < 1500)
            timeline.story += text + "; ";
        else if (timeline.story.back() != '.')
            timeline.story += "...";
    }

    double reported (double ppq) const
    {
        if (countsWholeSamples)
            return (double) sampleAt (ppq) * bpm / (60.0 * timeline.rate);
        return timeline.rounded ? std::round (ppq / hostGrid) * hostGrid : ppq;
    }

    // The whole sample at or after the position, at the current tempo (these hosts keep it).
    juce::int64 sampleAt (double ppq) const { return (juce::int64) std::ceil (ppq * 60.0 * timeline.rate / bpm - 1.0e-6); }

    void stamp (HostBlock& block, double ppq) const
    {
        block.hasTime = givesTime;
        block.time = sampleAt (ppq);
    }

    // The host's own block: its sample position as the host gives it.
    void stampHost (HostBlock& block, double ppq) const
    {
        stamp (block, ppq);
        if (sampleForm == SampleForm::following)
            block.time = (juce::int64) std::llround (hostSamples + (block.ppq - ppq) * 60.0 * timeline.rate / bpm);
        if (sampleForm != SampleForm::inStep)
            block.hasTime = true;
        if (sampleForm == SampleForm::stuck)
            block.time = 0;
        if (clampsBeforeZero)
            block.time = std::max<juce::int64> (0, block.time);
    }

    // The position t samples into a block starting at the current position whose tempo moves
    // linearly from bpm to endBpm over n samples. A loop whose end the host does not split at
    // wraps on the first sample at or past its end (loops play at a steady tempo).
    double positionAfter (double t, int n, double endBpm) const
    {
        // A host on the whole-sample grid plays each pass from the first whole sample at or after
        // the loop start to the last before the loop end.
        if (looping && ! splits && position < loopEnd && countsWholeSamples)
        {
            const auto first = sampleAt (loopStart), end = sampleAt (loopEnd);
            auto at = sampleAt (position) + (juce::int64) t;
            if (end > first)
                while (at >= end)
                    at -= end - first;
            return (double) at * bpm / (60.0 * timeline.rate);
        }
        if (looping && ! splits && position < loopEnd)
        {
            const double perSample = bpm / (60.0 * timeline.rate);
            double from = position;
            for (int wraps = 0; wraps < 1000; ++wraps)
            {
                const auto toEnd = std::max (1.0, std::ceil ((loopEnd - from) / perSample - 1.0e-3));
                if (t < toEnd)
                    break;
                t -= toEnd;
                from = loopStart;
            }
            return from + t * perSample;
        }
        return position + (bpm * t + 0.5 * (endBpm - bpm) * t * t / n) / (60.0 * timeline.rate);
    }

    void moving (int n, double endBpm, double reportedBpm, bool bypassed)
    {
        HostBlock block { n, reported (position), reportedBpm > 0.0 ? reportedBpm : bpm, true, bypassed, looping, loopStart, loopEnd };
        stampHost (block, position);
        timeline.host.push_back (block);
        // A start after a bypass has only the host's rounded position to go by: the exact
        // timeline starts there too.
        const double startsAt = block.ppq;
        const bool startsRounded = afterBypass && ! bypassed && timeline.rounded;
        forEachPiece (n, [&] (int first, int size) {
            block.samples = size;
            block.ppq = first == 0 && startsRounded ? startsAt : positionAfter (first, n, endBpm);
            block.bpm = bpm + (endBpm - bpm) * first / n;
            stamp (block, block.ppq);
            timeline.exact.push_back (block);
        });
        // A block the host ended at the loop end, give or take half a sample (or at the first
        // sample past it).
        const double endSlack = splitsPastEnd ? 1.0e-9 : 0.6 * endBpm / (60.0 * timeline.rate);
        const bool wraps = looping && splits && position < loopEnd && positionAfter (n, n, endBpm) >= loopEnd - endSlack;
        const double next = wraps ? loopStart : positionAfter (n, n, endBpm);
        // The host's count of samples goes back with its positions where a loop wraps.
        const double unwrapped = position + 0.5 * (bpm + endBpm) * n / (60.0 * timeline.rate);
        hostSamples += n + (next - unwrapped) * 60.0 * timeline.rate / endBpm;
        position = next;
        bpm = endBpm;
        moved = ! bypassed;
        afterBypass = bypassed;
        wrapped = wraps;
    }

    // Which side of a relocation, stop or bypass a step falls on where it lies within the clock's
    // allowance of it (a whole sample, or a host's rounding and a ramp's drift) is the host's
    // rounding's call, not the clock's: the host leaves its place no nearer a step than that.
    void leaveClearOfSteps()
    {
        if (! moved || wrapped || ! (timeline.rounded || timeline.ramps || countsWholeSamples))
            return;
        const double perSample = bpm / (60.0 * timeline.rate);
        const double margin = countsWholeSamples ? 2.0 * perSample : 2.0 * hostGridAllowance;
        for (int i = 0; i < 4 && std::abs (position - 0.25 * std::round (position / 0.25)) < margin; ++i)
            play ((int) std::ceil (2.0 * margin / perSample));
    }

    template <typename Each>
    static void forEachPiece (int n, Each each)
    {
        int first = 0;
        if (const int rest = n % exactPiece; rest > 0)
        {
            each (0, rest);
            first = rest;
        }
        for (; first < n; first += exactPiece)
            each (first, exactPiece);
    }

    enum class SampleForm
    {
        inStep, // none, or the exact timeline's own
        following,
        stuck,
    };

    double bpm, position;
    double hostSamples = 0.0; // the host's own count of samples
    SampleForm sampleForm = SampleForm::inStep;
    bool givesTime = false, countsWholeSamples = false, clampsBeforeZero = false;
    // Whether the last block played (or held), was bypassed, or ended at the loop end.
    bool moved = false, afterBypass = false, wrapped = false;
    bool looping = false, splits = false, splitsPastEnd = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

// One section of two patterns: kick on the quarters and the closed hat on every sixteenth, then a
// bar that adds snares on 2 and 4. Under Auto-Advance the song loops through it.
SongMode::SectionedProject song()
{
    SongMode::SectionedProject project;
    project.sections = {
        sectionWith ("A",
                     { patternWith ("quarters", { { 0, "x...x...x...x..." }, { 4, "xxxxxxxxxxxxxxxx" } }),
                       patternWith ("snares", { { 0, "x...x...x...x..." }, { 1, "....x.......x..." }, { 4, "xxxxxxxxxxxxxxxx" } }) }),
    };
    return project;
}

std::vector<Message> playThrough (const std::vector<HostBlock>& blocks, double rate, bool autoAdvance,
                                  const SongMode::SectionedProject& project = song())
{
    Harness h (rate, largestBlock);
    h.processor->liveModel.setSectionedProject (project);
    h.selectSection (autoAdvance ? 1 : 0);

    std::vector<Message> messages;
    auto take = [&] (int numSamples) {
        for (const auto meta : h.midi)
        {
            const auto m = meta.getMessage();
            if (m.isNoteOnOrOff())
                messages.emplace_back (h.samplesPlayed + meta.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(),
                                       m.getVelocity());
        }
        h.samplesPlayed += numSamples;
    };

    for (const auto& block : blocks)
    {
        h.playHead.ppq = block.ppq;
        h.playHead.bpm = block.bpm;
        h.playHead.playing = block.playing;
        h.playHead.looping = block.looping;
        h.playHead.loopStart = block.loopStart;
        h.playHead.loopEnd = block.loopEnd;
        h.playHead.hasTimeInSamples = block.hasTime;
        h.playHead.timeInSamples = block.time;
        h.audio.setSize (2, block.samples, false, false, true);
        h.midi.clear();
        if (block.bypassed)
            h.processor->processBlockBypassed (h.audio, h.midi);
        else
            h.processor->processBlock (h.audio, h.midi);
        take (block.samples);
    }

    // The host stops: what still sounds ends.
    h.playHead.playing = false;
    h.audio.setSize (2, 1, false, false, true);
    h.midi.clear();
    h.processor->processBlock (h.audio, h.midi);
    take (1);
    return messages;
}

std::vector<Message> sorted (std::vector<Message> messages)
{
    std::sort (messages.begin(), messages.end());
    return messages;
}

std::string describe (const std::vector<Message>& messages, size_t from, size_t count = 8)
{
    std::ostringstream text;
    for (size_t i = from; i < std::min (messages.size(), from + count); ++i)
        text << "  [" << i << "] " << std::get<0> (messages[i]) << (std::get<1> (messages[i]) ? " on " : " off ")
             << std::get<3> (messages[i]) << "\n";
    return text.str();
}

std::map<int, int> noteOnCounts (const std::vector<Message>& messages, juce::int64 before)
{
    std::map<int, int> counts;
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<0> (m) < before)
            ++counts[std::get<3> (m)];
    return counts;
}

// Where the run is cut for counting: a ramp leaves the clock off the host's positions by up to
// the host's rounding, so a hit on the run's last samples may fall past its end; the count stops
// a little before, away from any hit.
juce::int64 countedUntil (const std::vector<Message>& exact, juce::int64 total)
{
    auto cut = total - 3000;
    for (bool near = true; near;)
    {
        near = false;
        for (const auto& m : exact)
            near = near || std::abs (std::get<0> (m) - cut) < 100;
        if (near)
            cut -= 150;
    }
    return cut;
}

// Every note-on is ended exactly once, before the same note starts again.
void expectEveryNoteEndedOnce (const std::vector<Message>& messages, const char* which)
{
    std::map<std::pair<int, int>, bool> sounding;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const auto key = std::make_pair (std::get<2> (messages[i]), std::get<3> (messages[i]));
        const bool on = std::get<1> (messages[i]);
        if (on)
            ASSERT_FALSE (sounding[key]) << which << ": note " << key.second << " struck again without its note-off\n"
                                         << describe (messages, i >= 4 ? i - 4 : 0);
        else
            ASSERT_TRUE (sounding[key]) << which << ": note-off of note " << key.second << " that does not sound\n"
                                        << describe (messages, i >= 4 ? i - 4 : 0);
        sounding[key] = on;
    }
    for (const auto& [key, on] : sounding)
        EXPECT_FALSE (on) << which << ": note " << key.second << " never ended";
}

// A host that rounds its positions to the nearest tick reports a block that starts more than a
// sample, and less than half a tick, after a tick on that tick: a step on it is that block's and
// plays at its first sample, and so does a step whose first sample lies up to half a tick before
// the block. (Until the clock has seen the host round so, or where its own line
// puts the block's start on the other side of half a tick, the step plays at its own sample, as at
// exact positions: either is taken.) Moves what the reference plays (items whose first element is
// the run's sample) so where the host's run played it, in the order of their samples; exactAt
// gives a run's sample's exact position (none where the host held it). True when any moved.
template <typename Item>
bool moveWhereBlocksStartOnTicks (const std::vector<HostBlock>& host, double rate,
                                  const std::function<std::optional<double> (juce::int64)>& exactAt, std::vector<Item>& reference,
                                  const std::vector<Item>& played)
{
    bool anyMoved = false;
    juce::int64 start = 0;
    for (size_t b = 0; b < host.size(); start += host[b].samples, ++b)
    {
        if (b == 0)
            continue;
        const auto &block = host[b], &before = host[b - 1];
        if (! block.playing || ! before.playing || block.bypassed || before.bypassed || block.bpm != before.bpm)
            continue;
        const double perSample = block.bpm / (60.0 * rate);
        const auto exactPosition = exactAt (start), exactBefore = exactAt (start - 1);
        // (Not after a hold or a jump.)
        if (! exactPosition || ! exactBefore || std::abs (*exactPosition - *exactBefore - perSample) > 1.0e-6)
            continue;
        // (A block that starts up to half a tick after a step's first sample takes it too.)
        const double late = (*exactPosition - block.ppq) / perSample;
        const double withinHalfTick = std::floor (0.5 * hostGrid / perSample + 1.0e-9);
        const double within = late > 1.0 && late < hostGrid / perSample ? std::max (late, withinHalfTick) : withinHalfTick;
        if (! (within >= 1.0))
            continue;
        const auto from = (juce::int64) std::floor ((double) start - within);
        for (auto& item : reference)
        {
            if (std::get<0> (item) < from || std::get<0> (item) >= start)
                continue;
            auto there = item;
            std::get<0> (there) = start;
            if (std::find (played.begin(), played.end(), there) != played.end())
            {
                item = there;
                anyMoved = true;
            }
        }
    }
    std::stable_sort (reference.begin(), reference.end(), [] (const Item& x, const Item& y) { return std::get<0> (x) < std::get<0> (y); });
    return anyMoved;
}

// The position at a run's sample of blocks at exact positions (none where the host held its
// position there).
std::function<std::optional<double> (juce::int64)> exactPositionsOf (const std::vector<HostBlock>& exact, double rate)
{
    std::vector<juce::int64> starts;
    juce::int64 at = 0;
    for (const auto& piece : exact)
    {
        starts.push_back (at);
        at += piece.samples;
    }
    return [exact, rate, starts, at] (juce::int64 sample) -> std::optional<double> {
        if (sample < 0 || sample >= at)
            return std::nullopt;
        const auto piece = (size_t) (std::upper_bound (starts.begin(), starts.end(), sample) - starts.begin()) - 1;
        const auto& inPiece = exact[piece];
        if (piece > 0 && exact[piece - 1].ppq == inPiece.ppq)
            return std::nullopt;
        return inPiece.ppq + (double) (sample - starts[piece]) * inPiece.bpm / (60.0 * rate);
    };
}

void expectSameAsExact (const Timeline& timeline, bool autoAdvance)
{
    SCOPED_TRACE (timeline.story + (autoAdvance ? " Auto-Advance" : " one section"));
    auto played = playThrough (timeline.host, timeline.rate, autoAdvance);
    auto exact = playThrough (timeline.exact, timeline.rate, autoAdvance);

    expectEveryNoteEndedOnce (played, "as the host cut it");
    expectEveryNoteEndedOnce (exact, "at exact positions");
    juce::int64 total = 0;
    for (const auto& block : timeline.host)
        total += block.samples;
    const auto cut = countedUntil (exact, total);
    EXPECT_EQ (noteOnCounts (played, cut), noteOnCounts (exact, cut));

    // Rounded positions play at the exact samples too, but for a start after bypass, whose
    // rounded position the plug-in has nothing to put right with.
    if (timeline.ramps || timeline.wholeSamples || (timeline.rounded && timeline.bypasses))
        return;
    if (timeline.rounded)
    {
        // (Messages moved onto a block's first sample join the block's own there, in either order.)
        if (moveWhereBlocksStartOnTicks (timeline.host, timeline.rate, exactPositionsOf (timeline.exact, timeline.rate), exact, played))
        {
            std::sort (exact.begin(), exact.end());
            std::sort (played.begin(), played.end());
        }
    }
    size_t first = 0;
    while (first < std::min (played.size(), exact.size()) && played[first] == exact[first])
        ++first;
    EXPECT_TRUE (first == played.size() && first == exact.size())
        << played.size() << " messages as the host cut it, " << exact.size() << " at exact positions; first difference at message " << first
        << "\nas the host cut it:\n"
        << describe (played, first >= 3 ? first - 3 : 0) << "at exact positions:\n"
        << describe (exact, first >= 3 ? first - 3 : 0);
}

// Timelines of seeds 1 to 2,000 (every other one with Auto-Advance) play as at exact positions,
// in ranges of 400 that run as tests of their own, side by side; the first failing seed of a
// range says enough.
constexpr uint64_t seedsPerRange = 400;
constexpr int seedRanges = 5;

void expectSeedsPlayAsAtExactPositions (int range, const std::function<Timeline (uint64_t)>& timelineOf)
{
    const uint64_t first = 1 + seedsPerRange * (uint64_t) range;
    for (uint64_t seed = first; seed < first + seedsPerRange; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        expectSameAsExact (timelineOf (seed), seed % 2 == 0);
        if (::testing::Test::HasFailure())
            break;
    }
}

// Seeds that went wrong, kept by name: each plays as at exact positions.
void expectListedSeedsPlayAsAtExactPositions (std::initializer_list<uint64_t> seeds, const std::function<Timeline (uint64_t)>& timelineOf)
{
    for (const uint64_t seed : seeds)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        expectSameAsExact (timelineOf (seed), seed % 2 == 0);
    }
}

// The shortest runs that went wrong, kept as cases (48 kHz, 120 bpm unless said otherwise).
struct ShortCase
{
    const char* name;
    Timeline (*build)();
    // What the case must play besides playing as at exact positions: a note-on of the note at or
    // after the sample and before the end (0: nothing more).
    int note = 0;
    juce::int64 from = 0, until = 0;
};

// A count-in from beat -0.6 in blocks of the given size, each shorter than a host's
// rounding, whose sample position the host clamps at 0; blocks of 441 to beat 1.3, then a
// relocation back by a fifth of a beat that the sample position tells.
Timeline tinyCountInThenRelocation (double bpm, int tinyBlock, int tinyBlocks = 3)
{
    TimelineBuilder b (48000.0, bpm, -0.6, false);
    b.givesSamplePositions (false);
    b.clampsSamplePositionBeforeZero();
    for (int i = 0; i < tinyBlocks; ++i)
        b.play (tinyBlock);
    while (b.at() < 1.3)
        b.play (441);
    b.relocate (b.at() - 0.2);
    for (int i = 0; i < 40; ++i)
        b.play (441);
    // Later moves either way, told by the sample position, are jumps too.
    b.relocate (b.at() - 0.2);
    for (int i = 0; i < 40; ++i)
        b.play (441);
    b.relocate (b.at() + 0.15);
    return b.finished();
}

const ShortCase shortCases[] = {
    { "a count-in at 56 bpm in three blocks of 32 samples clamped at sample 0, then a relocation back by the sample position",
      [] { return tinyCountInThenRelocation (56.0, 32); } },
    { "a count-in at 120 bpm in three blocks of 16 samples clamped at sample 0, then a relocation back by the sample position",
      [] { return tinyCountInThenRelocation (120.0, 16); } },
    { "a count-in at 120 bpm in 64 blocks of 16 samples clamped at sample 0, then a relocation back by the sample position",
      [] { return tinyCountInThenRelocation (120.0, 16, 64); } },
    { "a held block longer than the one before",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, false);
          b.play (512);
          b.hold (8192);
          b.play (8192);
          return b.finished();
      } },
    { "a short block after an overlap",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, false);
          b.play (4096);
          b.relocate (b.at() - 500.0 / 24000.0);
          b.play (156);
          b.play (4096);
          return b.finished();
      } },
    { "a tempo ramp inside a large block",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.1, false);
          b.play (16384, 96.0);
          b.play (64);
          b.play (4096);
          return b.finished();
      } },
    { "a large block 58 samples after a small one",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.2460833, false);
          b.play (64);
          b.relocate (b.at() + 58.0 / 24000.0);
          b.play (4096);
          return b.finished();
      },
      42, 64, 65 }, // the hat at 0.25, in the gap the second block leaves, plays at its first sample
    { "a relocation a fifth of a beat on after large blocks",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, false);
          for (int i = 0; i < 8; ++i)
              b.play (16384);
          b.relocate (5.67);
          b.play (16384);
          b.play (16384);
          return b.finished();
      },
      38, 8 * 16384, 10 * 16384 }, // the second slot's snare on beat 7: the chain plays on
    { "a tempo rising by half within a block at 44.1 kHz",
      [] {
          TimelineBuilder b (44100.0, 120.0, 0.0, false);
          b.play (16384);
          b.play (16384, 180.0);
          b.play (16384);
          b.play (16384);
          return b.finished();
      } },
    { "a held block at rounded positions",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, true);
          b.play (700);
          b.hold (3000);
          b.hold (100);
          b.play (12000);
          return b.finished();
      } },
    // Its sample position moves by a block's length give or take the rounding, its positions by
    // the ramp: each block continues (a relocation would start the section again).
    { "a ramp from 120 bpm in blocks of 11,568 from a sample position that follows rounded positions",
      [] {
          TimelineBuilder b (48000.0, 120.0, onGrid (-0.9572917), true);
          b.samplePositionFollowsPositions();
          for (int i = 1; i <= 6; ++i)
              b.play (11568, 120.0 + 6.120582 * i);
          for (int i = 0; i < 4; ++i)
              b.play (11568);
          return b.finished();
      } },
    { "a stale ramp from 120 to 80 bpm in blocks of 4096",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, true);
          for (int i = 0; i < 60; ++i)
              b.play (4096, 120.0 - 40.0 * (i + 1) / 60.0, 120.0);
          return b.finished();
      } },
    // At 200 bpm a block of 570 samples moves a whole number of the host's rounding steps: the
    // rounded positions keep to the sample position once, then a 2-sample block leaves both where
    // they were, which is no hold.
    { "a block of a whole number of rounding steps, then a tiny block, from a sample position that follows rounded positions",
      [] {
          TimelineBuilder b (48000.0, 200.0, onGrid (2.525521), true);
          b.samplePositionFollowsPositions();
          for (const int n : { 222, 570, 13107, 2047, 2, 589, 4096 })
              b.play (n);
          return b.finished();
      } },
    // At 120 bpm a tick is 12.5 samples: a block of 75 moves six of them from a position on one,
    // which keeps to the sample count by chance and shows no exact positions, and the 2-sample
    // block after it leaves both where they were: no hold, the hat at 0.25 plays.
    { "a block of whole ticks off whole samples, then a tiny block, from a sample position that follows rounded positions",
      [] {
          TimelineBuilder b (48000.0, 120.0, 385.0 / 1920.0, true);
          b.samplePositionFollowsPositions();
          for (const int n : { 75, 2, 4096 })
              b.play (n);
          return b.finished();
      },
      42, 1187, 1189 },
    // At 100 bpm a tick is 15 samples, so rounded positions lie on whole samples: after a block
    // whose sample position strayed, a block of two ticks that keeps to it shows nothing either.
    { "a stray, then a block of whole ticks on whole samples, then a tiny block, from a sample position that follows rounded positions",
      [] {
          TimelineBuilder b (48000.0, 100.0, 0.1, true);
          b.samplePositionFollowsPositions();
          for (const int n : { 10, 30, 2, 8192 })
              b.play (n);
          return b.finished();
      },
      42, 4320, 4321 },
    // Less than a sample before the end of a loop the host does not split, its rounded position
    // lies on the beat past the end: the block wraps, nothing on that beat plays.
    { "a rounded position past the end of an unsplit loop that the host had not reached",
      [] {
          TimelineBuilder b (44100.0, 120.0, 0.0, true);
          b.samplePositionStaysZero();
          for (int i = 0; i < 8; ++i)
              b.play (4096, 120.0 + 0.5 * (i + 1));
          const double perSample = b.tempo() / (60.0 * 44100.0);
          b.loop (9.1, 11.0 - 0.3 * perSample, false);
          b.relocate (11.0 - 0.7 * perSample);
          for (int i = 0; i < 8; ++i)
              b.play (1000);
          return b.finished();
      } },
    // The clock runs on through the relocation, 4 samples ahead of the host, and wraps 4 samples
    // before the first pass's block ends: the next block reports the loop start again, and the
    // same sample position, which is the next pass, no hold.
    { "a relocation 4 samples back onto the start of a loop the host splits after each pass of one block",
      [] {
          TimelineBuilder b (48000.0, 120.0, 4.75, false);
          b.givesSamplePositions (false);
          b.play (3002);
          b.play (3002);
          b.relocate (5.0);
          b.loop (5.0, 5.5, true, true);
          b.play (12000);
          b.play (12000);
          b.endLoop();
          return b.finished();
      } },
    // The host turns its loop off with the jump back at the end of a pass of one block: the block
    // at the loop start after it is that jump, no hold of the block before.
    { "a loop the host splits turned off with its jump back after a pass of one block",
      [] {
          TimelineBuilder b (48000.0, 120.0, 4.5, false);
          b.givesSamplePositions (false);
          b.play (12000);
          b.loop (5.0, 5.5, true, true);
          b.play (12000);
          b.play (12000);
          b.endLoop();
          return b.finished();
      } },
    // The loop start lies 7 samples past the host's rounding of it: the pass starts there whether
    // the host ended a block at the loop end (and reports the next at its rounded loop start) or
    // not.
    { "the jump back of an unsplit loop whose start lies off the host's rounding, after a block that ended at the loop end",
      [] {
          TimelineBuilder b (48000.0, 120.0, 1.5, true);
          b.loop (1.0 + 7.0 / 24000.0, 2.0 + 7.0 / 24000.0, false);
          b.play (12007);
          for (int i = 0; i < 8; ++i)
              b.play (4096);
          return b.finished();
      } },
    // A relocation 12 samples back is within the host's rounding: the clock runs on 12 samples
    // ahead and wraps before the host does. The block after its wrap, reported a few samples
    // before the loop end, continues its pass; so does one after a block that ended on its loop
    // end (in 32-sample blocks, each would otherwise move the clock back onto the host).
    { "a block reported a rounding's worth before an unsplit loop's end after the clock wrapped inside the block before",
      [] {
          TimelineBuilder b (48000.0, 120.0, 1.0, false);
          b.loop (0.5, 1.5, false);
          b.play (4096);
          b.relocate (b.at() - 12.0 / 24000.0);
          b.play (9606);
          b.play (4096);
          return b.finished();
      } },
    { "a block reported a rounding's worth before an unsplit loop's end after the clock's block ended on it",
      [] {
          TimelineBuilder b (48000.0, 120.0, 1.0, false);
          b.loop (0.5, 1.5, false);
          b.play (4096);
          b.relocate (b.at() - 12.0 / 24000.0);
          b.play (9600);
          b.play (4096);
          return b.finished();
      } },
    // A relocation 20 samples on continues (so small a one cannot be heard), the clock 20 samples
    // behind the host; the host wraps where its own count reaches the loop end, and so does the
    // block that holds it.
    { "a relocation within the host's rounding, then a loop the host does not split",
      [] {
          TimelineBuilder b (48000.0, 120.0, 0.0, false);
          b.givesSamplePositions (false);
          for (const int n : { 4096, 4096, 15788 })
              b.play (n);
          b.relocate (1.0);
          b.loop (1.0, 2.0, false);
          for (int i = 0; i < 6; ++i)
              b.play (16384);
          return b.finished();
      } },
    // The same 20 samples back, on the whole-sample grid: the clock, ahead of the host, reaches
    // the loop end first; nothing past it plays before the host wraps.
    { "a relocation back within the host's rounding on the whole-sample grid, then a loop the host does not split",
      [] {
          TimelineBuilder b (44100.0, 128.0, 0.0, false);
          b.givesSamplePositions (true);
          for (const int n : { 4096, 4096, 12500 })
              b.play (n);
          b.relocate (1.0);
          b.loop (1.0, 1.5, false);
          for (int i = 0; i < 6; ++i)
              b.play (10007);
          return b.finished();
      } },
    // A relocation 5 samples back continues, the clock 5 samples ahead of the host; one 30
    // samples on (past the host's rounding by its sample position, within it of where the clock
    // ended) continues too, but how far the position moved is no tempo.
    { "a relocation just past the host's rounding by its sample position, within it by the clock",
      [] {
          TimelineBuilder b (44100.0, 90.0, 12.0, false);
          b.givesSamplePositions (false);
          for (const int n : { 4096, 4096, 8289 })
              b.play (n);
          b.relocate (b.at() - 5.0 * 90.0 / (60.0 * 44100.0));
          b.play (8);
          b.hold (803);
          for (const int n : { 12972, 11456, 15521 })
              b.play (n);
          b.relocate (b.at() + 30.0 * 90.0 / (60.0 * 44100.0));
          for (int i = 0; i < 4; ++i)
              b.play (12014);
          return b.finished();
      } },
};

// The dense song: kick on the beats, snare on 2 and 4, closed hat on every sixteenth.
SongMode::SectionedProject denseSong()
{
    SongMode::SectionedProject project;
    project.sections = { sectionWith (
        "Dense", { patternWith ("dense", { { 0, "x...x...x...x..." }, { 1, "....x.......x..." }, { 4, "xxxxxxxxxxxxxxxx" } }) }) };
    return project;
}

// One section of two patterns: sixteen kicks, then sixteen snares.
SongMode::SectionedProject kicksThenSnares()
{
    SongMode::SectionedProject project;
    project.sections = { sectionWith (
        "Chain", { patternWith ("kicks", { { 0, "xxxxxxxxxxxxxxxx" } }), patternWith ("snares", { { 1, "xxxxxxxxxxxxxxxx" } }) }) };
    return project;
}

// One block in the form "N PPQ BPM TIMESAMPLES PLAYING LOOPING LOOPSTART LOOPEND BYPASS"
// (TIMESAMPLES "-" when the host gives none).
HostBlock probe (const std::string& line)
{
    std::istringstream in (line);
    HostBlock block;
    std::string time;
    int playing = 1, looping = 0, bypassed = 0;
    in >> block.samples >> block.ppq >> block.bpm >> time >> playing >> looping >> block.loopStart >> block.loopEnd >> bypassed;
    block.hasTime = time != "-";
    block.time = block.hasTime ? std::stoll (time) : 0;
    block.playing = playing != 0;
    block.looping = looping != 0;
    block.bypassed = bypassed != 0;
    return block;
}

// Blocks of the given size from a host sample position, at the positions of whole samples (or
// from an exact position, the sample positions alike); count blocks.
std::vector<HostBlock> run (double rate, double bpm, juce::int64 time, int size, int count, double exactFrom = -1.0)
{
    std::vector<HostBlock> blocks;
    const double perSample = bpm / (60.0 * rate);
    for (int i = 0; i < count; ++i, time += size)
    {
        auto block = probe ("0 0 0 0 1 0 0 0 0");
        block.samples = size;
        block.bpm = bpm;
        block.hasTime = true;
        block.time = time;
        block.ppq = exactFrom >= 0.0 ? exactFrom + (double) i * size * perSample : (double) time * perSample;
        blocks.push_back (block);
    }
    return blocks;
}

std::vector<HostBlock> operator+ (std::vector<HostBlock> a, const std::vector<HostBlock>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<HostBlock> looped (std::vector<HostBlock> blocks, double start, double end)
{
    for (auto& block : blocks)
    {
        block.looping = true;
        block.loopStart = start;
        block.loopEnd = end;
    }
    return blocks;
}

// The blocks' positions rounded to 1/1920 beat, as Ardour reports them.
std::vector<HostBlock> onTicks (std::vector<HostBlock> blocks)
{
    for (auto& block : blocks)
        block.ppq = onGrid (block.ppq);
    return blocks;
}

// 128 bpm at 44.1 kHz: beat 4 lies half-way between samples 82,687 and 82,688.
constexpr juce::int64 afterBeat4 = 82688;

// How a host reports the blocks it cuts from its exact sample clock.
enum class Reporting
{
    exact, // exact positions, the sample position in step
    rounded, // positions rounded to 1/1920 beat, the sample position in step
    roundedFollowing, // rounded positions, the sample position following them (Ardour's shape)
    roundedStuck, // rounded positions, the sample position 0 throughout
};

// Count blocks of the given sizes (over and over) from the exact sample from
// (its position at the tempo; negative: a pre-roll), reported as the form says.
std::vector<HostBlock> cut (double rate, double bpm, juce::int64 from, std::vector<int> sizes, int count, Reporting form)
{
    std::vector<HostBlock> blocks;
    const double perSample = bpm / (60.0 * rate);
    juce::int64 at = from;
    for (int i = 0; i < count; ++i)
    {
        auto block = probe ("0 0 0 0 1 0 0 0 0");
        block.samples = sizes[(size_t) i % sizes.size()];
        block.bpm = bpm;
        block.hasTime = true;
        block.ppq = (double) at * perSample;
        block.time = at;
        if (form != Reporting::exact)
            block.ppq = onGrid (block.ppq);
        if (form == Reporting::roundedFollowing)
            block.time = (juce::int64) std::llround (block.ppq / perSample);
        if (form == Reporting::roundedStuck)
            block.time = 0;
        blocks.push_back (block);
        at += block.samples;
    }
    return blocks;
}

// A host looping [loopStart, loopEnd) without splitting its blocks at the loop end, from the
// loop start, in blocks of the given size. One on a whole-sample grid plays the whole samples
// from the first at or after the loop start and wraps at the first at or after the loop end; one
// that counts a pass from the exact loop start reports positions that many samples after it and
// wraps at the first sample at or past the loop end.
std::vector<HostBlock> unsplitLoop (double rate, double bpm, double loopStart, double loopEnd, int size, int count, bool wholeSampleGrid)
{
    std::vector<HostBlock> blocks;
    const double perSample = bpm / (60.0 * rate);
    const auto first = (juce::int64) std::ceil (loopStart / perSample - 1.0e-6);
    const auto pass = wholeSampleGrid ? (juce::int64) std::ceil (loopEnd / perSample - 1.0e-6) - first
                                      : (juce::int64) std::ceil ((loopEnd - loopStart) / perSample - 1.0e-6);
    juce::int64 t = 0; // samples into the pass
    for (int i = 0; i < count; ++i, t = (t + size) % pass)
    {
        auto block = probe ("0 0 0 0 1 1 0 0 0");
        block.samples = size;
        block.bpm = bpm;
        block.hasTime = true;
        block.time = first + t;
        block.ppq = wholeSampleGrid ? (double) (first + t) * perSample : loopStart + (double) t * perSample;
        block.loopStart = loopStart;
        block.loopEnd = loopEnd;
        blocks.push_back (block);
    }
    return blocks;
}

// The same loop played by a host that splits its blocks at the loop end, in blocks of at most
// the given size: the reference.
std::vector<HostBlock> splitLoop (double rate, double bpm, double loopStart, double loopEnd, int size, juce::int64 total,
                                  bool wholeSampleGrid)
{
    std::vector<HostBlock> blocks;
    const double perSample = bpm / (60.0 * rate);
    const auto first = (juce::int64) std::ceil (loopStart / perSample - 1.0e-6);
    const auto pass = wholeSampleGrid ? (juce::int64) std::ceil (loopEnd / perSample - 1.0e-6) - first
                                      : (juce::int64) std::ceil ((loopEnd - loopStart) / perSample - 1.0e-6);
    juce::int64 t = 0;
    for (juce::int64 done = 0; done < total;)
    {
        const int n = (int) std::min<juce::int64> ({ (juce::int64) size, pass - t, total - done });
        auto block = probe ("0 0 0 0 1 1 0 0 0");
        block.samples = n;
        block.bpm = bpm;
        block.hasTime = true;
        block.time = first + t;
        block.ppq = wholeSampleGrid ? (double) (first + t) * perSample : loopStart + (double) t * perSample;
        block.loopStart = loopStart;
        block.loopEnd = loopEnd;
        blocks.push_back (block);
        done += n;
        t = (t + n) % pass;
    }
    return blocks;
}

// Repeats the block at index i (its position and sample position) times more after it.
std::vector<HostBlock> repeated (std::vector<HostBlock> blocks, size_t i, int times)
{
    const auto block = blocks[i];
    blocks.insert (blocks.begin() + (std::ptrdiff_t) i + 1, (size_t) times, block);
    return blocks;
}

// Note-ons a shrunk case must hold (or must not): of the note, from the sample, before the end.
struct NoteOnRange
{
    int note;
    juce::int64 from, until;
    int count; // how many note-ons of the note lie there
};

struct ProbeCase
{
    const char* name;
    double rate;
    SongMode::SectionedProject (*project)();
    bool autoAdvance;
    std::vector<HostBlock> (*host)();
    // The same music cut otherwise, or from the exact position: the same note-ons of each note
    // (and, where exactSamples, the same messages at the same samples).
    std::vector<HostBlock> (*reference)();
    bool exactSamples;
    std::vector<NoteOnRange> expected;
};

const ProbeCase probeCases[] = {
    // Ardour 7.3's export at 48 kHz: a lead-in block of 768 samples reported at sample position
    // 0 and at -0.032 beat rounded to -0.031770833, then the roll from sample position 0 at 0.0.
    // The downbeat and every step after it play where the roll plays them, each at the first
    // sample of the block the host reports it at (a bar line on a block's start under that
    // block's parameters), not 6 samples early.
    { "an export's lead-in block at a rounded position short of 0 at sample position 0, then the roll from 0",
      48000.0,
      denseSong,
      true,
      [] {
          return std::vector<HostBlock> { probe ("768 -0.031770833333333333 120 0 1 0 0 0 0") }
          + onTicks (run (48000.0, 120.0, 0, 256, 400));
      },
      [] { return run (48000.0, 120.0, -768, 768, 1, -0.032) + run (48000.0, 120.0, 0, 256, 400); },
      true,
      { { 36, 0, 768, 0 }, { 36, 768, 769, 1 }, { 42, 768, 769, 1 }, { 42, 6768, 6769, 1 }, { 36, 96768, 96769, 1 } } },
    // The same as Ardour 7.3 exported it with a lead-in of 752 samples, whose start (-0.031333 beat)
    // it rounded onto a tick that lies on a whole sample (-0.03125, 2 samples late).
    { "an export's lead-in block at a rounded position on a whole sample short of 0 at sample position 0, then the roll from 0",
      48000.0,
      denseSong,
      true,
      [] { return std::vector<HostBlock> { probe ("752 -0.03125 120 0 1 0 0 0 0") } + onTicks (run (48000.0, 120.0, 0, 256, 400)); },
      [] { return run (48000.0, 120.0, -752, 752, 1, -0.031333333333333333) + run (48000.0, 120.0, 0, 256, 400); },
      true,
      { { 36, 0, 752, 0 }, { 36, 752, 753, 1 }, { 42, 752, 753, 1 }, { 42, 6752, 6753, 1 }, { 36, 96752, 96753, 1 } } },
    { "a start a fraction of a sample after beat 4",
      44100.0,
      denseSong,
      true,
      [] { return run (44100.0, 128.0, afterBeat4, 512, 8); },
      [] { return run (44100.0, 128.0, afterBeat4, 512, 8, 4.0); },
      false,
      { { 36, 0, 1, 1 }, { 42, 0, 1, 1 } } },
    { "a jump a fraction of a sample after beat 4",
      44100.0,
      denseSong,
      true,
      [] { return run (44100.0, 128.0, 0, 512, 1) + run (44100.0, 128.0, afterBeat4, 512, 8); },
      [] { return run (44100.0, 128.0, 0, 512, 1) + run (44100.0, 128.0, afterBeat4, 512, 8, 4.0); },
      false,
      { { 36, 512, 513, 1 }, { 42, 512, 513, 1 } } },
    { "a loop wrap the host splits, the block after it a fraction of a sample after the loop start",
      44100.0,
      denseSong,
      true,
      [] { return looped (run (44100.0, 128.0, 165375 - 512, 512, 1) + run (44100.0, 128.0, afterBeat4, 512, 8), 4.0, 8.0); },
      [] { return looped (run (44100.0, 128.0, 165375 - 512, 512, 1) + run (44100.0, 128.0, afterBeat4, 512, 8, 4.0), 4.0, 8.0); },
      false,
      { { 36, 512, 513, 1 }, { 42, 512, 513, 1 } } },
    { "a section of two patterns started a fraction of a sample after beat 4",
      44100.0,
      kicksThenSnares,
      false,
      [] { return run (44100.0, 128.0, afterBeat4, 4096, 42); },
      [] { return run (44100.0, 128.0, afterBeat4, 4096, 42, 4.0); },
      false,
      { { 36, 0, 1, 1 }, { 36, 82000, 83000, 0 }, { 38, 82000, 83000, 1 } } }, // the first snare on beat 8
    { "a relocation half a beat on after a block of 16,384",
      48000.0,
      denseSong,
      true,
      [] { return run (48000.0, 120.0, 0, 16384, 1) + run (48000.0, 120.0, 28384, 16384, 2); },
      [] { return run (48000.0, 120.0, 0, 512, 32) + run (48000.0, 120.0, 28384, 512, 64); },
      true,
      {} },
    { "a relocation 0.3 beat back after blocks of 16,384",
      48000.0,
      denseSong,
      true,
      [] { return run (48000.0, 120.0, 0, 16384, 2) + run (48000.0, 120.0, 32768 - 7200, 16384, 2); },
      [] { return run (48000.0, 120.0, 0, 512, 64) + run (48000.0, 120.0, 32768 - 7200, 512, 64); },
      true,
      {} },
    { "two nudges of a twentieth of a beat in blocks of 6,000",
      48000.0,
      denseSong,
      true,
      [] { return run (48000.0, 120.0, 0, 6000, 1) + run (48000.0, 120.0, 7200, 6000, 1) + run (48000.0, 120.0, 14400, 6000, 5); },
      [] { return run (48000.0, 120.0, 0, 500, 12) + run (48000.0, 120.0, 7200, 500, 12) + run (48000.0, 120.0, 14400, 500, 60); },
      true,
      {} },
    { "a hold after a block of one sample, from a host whose positions were seen to keep to its sample position",
      48000.0,
      denseSong,
      true,
      [] {
          return std::vector<HostBlock> { probe ("512 0.9786666666666667 120 23488 1 0 0 0 0"), probe ("1 1.0 120 24000 1 0 0 0 0"),
                                          probe ("16384 1.0 120 24001 1 0 0 0 0"), probe ("512 1.0000416666666667 120 24001 1 0 0 0 0"),
                                          probe ("16384 1.021375 120 24513 1 0 0 0 0") };
      },
      nullptr,
      false,
      { { 42, 0, 512, 0 },
        { 36, 512, 513, 1 },
        { 38, 512, 513, 1 },
        { 42, 512, 513, 1 },
        { 42, 513, 22896, 0 },
        { 42, 22896, 22897, 1 },
        { 42, 22897, 28896, 0 },
        { 42, 28896, 28897, 1 },
        { 42, 28897, 40512, 0 },
        { 36, 513, 40512, 0 },
        { 38, 513, 40512, 0 } } },
    // A first block shorter than the host's rounding leaves a rounded position where it was: the
    // same position again with the sample position moved on by that block is the host moving on.
    { "a block of one sample, then 16,384 at the same rounded position, the sample position moved on",
      48000.0,
      denseSong,
      true,
      [] {
          return std::vector<HostBlock> { probe ("1 0.0 120 0 1 0 0 0 0"), probe ("16384 0.0 120 1 1 0 0 0 0") }
          + cut (48000.0, 120.0, 16385, { 512 }, 40, Reporting::rounded);
      },
      [] {
          return cut (48000.0, 120.0, 0, { 1, 16384 }, 2, Reporting::exact) + cut (48000.0, 120.0, 16385, { 512 }, 40, Reporting::exact);
      },
      true,
      { { 42, 6000, 6001, 1 }, { 42, 12000, 12001, 1 } } },
    { "a host whose sample position follows its rounded position, in blocks of 256 and 64",
      48000.0,
      denseSong,
      true,
      [] {
          return cut (48000.0, 120.0, 0, { 256, 256, 64, 256, 64, 64 }, 2400, Reporting::roundedFollowing);
      },
      [] {
          return cut (48000.0, 120.0, 0, { 256, 256, 64, 256, 64, 64 }, 2400, Reporting::exact);
      },
      true,
      {} },
    // The block the host reports at 0 plays the step there at its first sample; the clock runs on
    // its count of the pre-roll.
    { "a pre-roll in blocks of 16 from beat -0.03125, then from beat 0 with the sample position back at 0, 2 samples back",
      48000.0,
      denseSong,
      true,
      [] {
          return cut (48000.0, 120.0, -750, { 16 }, 47, Reporting::rounded) + cut (48000.0, 120.0, 0, { 16 }, 17, Reporting::exact)
              + cut (48000.0, 120.0, 272, { 512 }, 200, Reporting::rounded);
      },
      [] { return cut (48000.0, 120.0, -750, { 16 }, 64, Reporting::exact) + cut (48000.0, 120.0, 274, { 512 }, 200, Reporting::exact); },
      true,
      { { 36, 0, 752, 0 }, { 36, 752, 753, 1 }, { 36, 753, 24750, 0 }, { 36, 24750, 24751, 1 } } },
    { "blocks of 3000 and 3005 at rounded positions, then one reported a sample off",
      48000.0,
      denseSong,
      true,
      [] {
          auto blocks = cut (48000.0, 120.0, 0, { 3000, 3005 }, 2, Reporting::rounded)
              + cut (48000.0, 120.0, 6000, { 512 }, 40, Reporting::rounded);
          for (size_t i = 2; i < blocks.size(); ++i)
              blocks[i].time += 6;
          return blocks;
      },
      [] {
          return cut (48000.0, 120.0, 0, { 3000, 3005 }, 2, Reporting::exact) + cut (48000.0, 120.0, 6005, { 512 }, 40, Reporting::exact);
      },
      true,
      { { 42, 6000, 6001, 1 }, { 42, 6001, 12000, 0 } } },
    // Under the manual follower a jump restarts the section: one taken for rounding would put
    // the first bar's kicks where the second bar's snares belong.
    { "a sample position that stays 0, rounded positions, blocks of one sample from beat 0.2496",
      48000.0,
      song,
      false,
      [] { return cut (48000.0, 120.0, 5990, { 1 }, 126000, Reporting::roundedStuck); },
      [] { return cut (48000.0, 120.0, 5990, { 1 }, 126000, Reporting::exact); },
      false,
      { { 42, 0, 20, 1 }, { 42, 20, 6000, 0 } } },
    // 128 bpm at 44.1 kHz: the loop [4, 8) runs from half-way between two samples to sample
    // 165,375; a host on the whole-sample grid plays samples 82,688 to 165,374 in each pass.
    { "a loop the host does not split, its passes on the whole-sample grid",
      44100.0,
      denseSong,
      true,
      [] { return unsplitLoop (44100.0, 128.0, 4.0, 8.0, 16384, 12, true); },
      [] { return splitLoop (44100.0, 128.0, 4.0, 8.0, 512, 12 * 16384, true); },
      true,
      { { 36, 0, 1, 1 },
        { 36, 82677, 82687, 0 },
        { 36, 82687, 82688, 1 },
        { 36, 82688, 82698, 0 },
        { 36, 165364, 165374, 0 },
        { 36, 165374, 165375, 1 },
        { 36, 165375, 165385, 0 } } },
    { "a loop the host does not split, its passes counted from the exact loop start",
      44100.0,
      denseSong,
      true,
      [] { return unsplitLoop (44100.0, 128.0, 4.0, 8.0, 16384, 12, false); },
      [] { return splitLoop (44100.0, 128.0, 4.0, 8.0, 512, 12 * 16384, false); },
      true,
      { { 36, 0, 1, 1 },
        { 36, 82678, 82688, 0 },
        { 36, 82688, 82689, 1 },
        { 36, 82689, 82699, 0 },
        { 36, 165366, 165376, 0 },
        { 36, 165376, 165377, 1 },
        { 36, 165377, 165387, 0 } } },
    { "a block that wraps inside a loop of a beat, then reported twice more",
      48000.0,
      denseSong,
      true,
      [] { return repeated (unsplitLoop (48000.0, 120.0, 0.0, 1.0, 10000, 10, true), 2, 2); },
      nullptr,
      false,
      { { 36, 0, 1, 1 }, { 36, 1, 24000, 0 }, { 36, 24000, 24001, 1 }, { 36, 24001, 68000, 0 }, { 36, 68000, 68001, 1 } } },
    { "a relocation back to 0.3 told by the sample position after a held block",
      48000.0,
      denseSong,
      true,
      [] { return repeated (run (48000.0, 120.0, 0, 512, 24), 23, 1) + run (48000.0, 120.0, 7200, 512, 40); },
      nullptr,
      false,
      { { 42, 12000, 12001, 1 }, { 42, 12001, 17600, 0 }, { 42, 17600, 17601, 1 } } },
    // 120 bpm: blocks of 15,000 samples move 0.625 beat, so the blocks after a wrap lie behind
    // the ones before, twice in a row.
    { "a loop of a beat the host does not split, each block of 0.625 beat",
      48000.0,
      denseSong,
      true,
      [] { return unsplitLoop (48000.0, 120.0, 0.0, 1.0, 15000, 12, true); },
      [] { return splitLoop (48000.0, 120.0, 0.0, 1.0, 512, 12 * 15000, true); },
      true,
      {} },
    // A relocation 3 samples on continues (so small a one cannot be heard), the clock 3 samples
    // behind the host; then a block of 3 samples and the host holds for 8,000 at its sample
    // position and position: nothing plays while it holds, the beat at host sample 24,000
    // plays once after it.
    { "a hold after a block of 3 samples, the clock 3 samples behind the host's positions",
      48000.0,
      denseSong,
      true,
      [] {
          auto blocks = run (48000.0, 120.0, 0, 4096, 3) + run (48000.0, 120.0, 12291, 4096, 2) + run (48000.0, 120.0, 20483, 3, 1);
          auto hold = blocks.back();
          hold.samples = 8000;
          blocks.push_back (hold);
          return blocks + run (48000.0, 120.0, 20486, 4096, 10);
      },
      nullptr,
      false,
      { { 42, 20486, 28486, 0 }, { 36, 20486, 28486, 0 }, { 42, 32000, 32001, 1 }, { 36, 32000, 32001, 1 }, { 42, 28486, 32000, 0 } } },
    { "a start reported within the host's rounding after a beat",
      48000.0,
      denseSong,
      true,
      [] { return run (48000.0, 120.0, 24012, 512, 20, 1.0005); },
      nullptr,
      false,
      { { 36, 0, 1, 1 }, { 42, 0, 1, 1 }, { 42, 1, 5988, 0 } } },
    { "a loop as long as the block, the host splitting at the first sample past its end",
      48000.0,
      denseSong,
      true,
      [] {
          std::vector<HostBlock> blocks;
          for (int i = 0; i < 40; ++i)
              blocks.push_back (probe ("5670 4.0 127 90709 1 1 4.0 4.25 0"));
          return blocks;
      },
      nullptr,
      false,
      { { 36, 0, 40 * 5670, 40 }, { 42, 0, 40 * 5670, 40 }, { 36, 39 * 5670, 39 * 5670 + 1, 1 }, { 42, 39 * 5670, 39 * 5670 + 1, 1 } } },
    { "a loop as long as the block from between two samples, a host counting whole samples reporting the sample after",
      44100.0,
      denseSong,
      true,
      [] {
          // 120 bpm: the loop start 12.25 lies half-way between samples 270,112 and 270,113; the
          // host's pass of 5,513 samples ends at the first sample past the loop end.
          std::vector<HostBlock> blocks;
          for (int i = 0; i < 12; ++i)
              blocks.push_back (probe ("5513 12.250022675736961 120 270113 1 1 12.25 12.5 0"));
          return blocks;
      },
      nullptr,
      false,
      { { 42, 0, 12 * 5513, 12 }, { 42, 11 * 5513, 11 * 5513 + 1, 1 }, { 42, 5512, 5513, 0 } } },
};

// A small deterministic generator, the same on every platform.
class Random
{
public:
    explicit Random (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    double unit() { return (double) (next() >> 11) / 9007199254740992.0; }
    int between (int low, int high) { return low + (int) (next() % (uint64_t) (high - low + 1)); }
    bool chance (double p) { return unit() < p; }
    // Log-uniform: small blocks as likely as large ones.
    int blockSize (int largest) { return std::max (1, std::min (largest, (int) std::exp (unit() * std::log ((double) largest + 1.0)))); }

private:
    uint64_t state;
};

// Kinds of host by the sample position they give beside their positions.
enum class HostSamplePosition
{
    none,
    followsRoundedPositions, // Ardour's shape: the rounded position in samples
    staysZero,
};

Timeline randomTimeline (uint64_t seed, HostSamplePosition form = HostSamplePosition::none)
{
    Random random (seed);
    const double rate = random.chance (0.5) ? 48000.0 : 44100.0;
    const bool positionsOnly = form != HostSamplePosition::none;
    TimelineBuilder b (rate, 100.0 + 20.0 * random.between (0, 5), onGrid (random.chance (0.3) ? -random.unit() : 4.0 * random.unit()),
                       random.chance (0.5) || positionsOnly);
    if (form == HostSamplePosition::followsRoundedPositions)
        b.samplePositionFollowsPositions();
    if (form == HostSamplePosition::staysZero)
        b.samplePositionStaysZero();
    const int largest = random.chance (0.3) ? 512 : largestBlock;
    const auto total = (juce::int64) (rate * 6.0);
    juce::int64 done = 0;
    int lastMoving = 0; // samples of the previous block if it moved the music, else 0
    // Relocations with no block between them are one relocation from where the host last played
    // to: they keep to the bounds below together.
    bool relocating = false;
    double playedTo = 0.0;

    while (done < total)
    {
        const int kind = random.between (0, 19);
        int n = random.blockSize (largest);
        if (kind <= 11 || kind == 13 || kind == 16 || b.isLooping())
            relocating = false;
        else if ((kind == 14 || kind == 15) && ! relocating)
        {
            relocating = true;
            playedTo = b.at();
        }
        const double relocateFrom = relocating ? playedTo : b.at();

        if (kind <= 9 || b.isLooping())
        {
            if (b.isLooping() && random.chance (0.1))
                b.endLoop();
            for (int blocks = random.between (1, 12); blocks > 0 && done < total; --blocks, done += n)
            {
                n = random.blockSize (largest);
                b.play (n);
                lastMoving = n;
            }
            continue;
        }

        if (kind <= 11) // a ramp over a second or more, its tempo reported or not
        {
            const double target = 100.0 + 100.0 * random.unit();
            // (A host whose sample position follows its positions converts them by the tempo it
            // reports, so it reports the tempo at each block's start.)
            const double reported = random.chance (0.5) && form != HostSamplePosition::followsRoundedPositions ? b.tempo() : 0.0;
            const double from = b.tempo();
            const int blocks = std::max (1, (int) (rate * (1.0 + random.unit()) / std::max (n, 64)));
            for (int i = 1; i <= blocks; ++i, done += std::max (n, 64))
                b.play (std::max (n, 64), from + (target - from) * i / blocks, reported);
            // A ramp's last block is placed by the tempo the host reported at its start: the block
            // after it settles what that left, which a relocation there would drop.
            b.play (std::max (n, 64));
            b.play (std::max (n, 64));
            lastMoving = std::max (n, 64);
        }
        else if (kind == 12) // a host holds for a few blocks of any size
        {
            // Only after a block that moved the music by more than a host's rounding: after a
            // shorter one, a position reported again cannot be told from rounding.
            if (lastMoving < 64)
                continue;
            for (int blocks = random.between (1, 3); blocks > 0; --blocks, done += n)
            {
                n = random.blockSize (largest);
                b.hold (n);
            }
            lastMoving = 0;
        }
        else if (kind == 13) // a stop, then a start elsewhere
        {
            b.stop (n);
            b.relocate (onGrid (8.0 * random.unit()));
            done += n;
            lastMoving = 0;
        }
        else if (kind == 14) // a relocation far away (further than any block's motion)
        {
            const double distance = 3.0 + 8.0 * random.unit();
            b.relocate (onGrid (relocateFrom + (random.chance (0.5) || relocateFrom < distance ? distance : -distance)));
        }
        else if (kind == 15 && ! positionsOnly) // a nudge of under a fifth of a beat, either way
            b.relocate (onGrid (relocateFrom + 0.4 * (random.unit() - 0.5)));
        else if (kind == 15)
        {
            // Judged by positions, a relocation within a quarter beat of the last block's end, or
            // moved on from its start by half to twice its length, is a nudge: a short one lands
            // past those bounds (further than the longest block, either way).
            const double longest = largest * 200.0 / (60.0 * rate);
            const double distance = 0.3 + longest + 0.3 * random.unit();
            b.relocate (onGrid (relocateFrom + (random.chance (0.5) || relocateFrom < distance ? distance : -distance)));
        }
        else if (kind == 16)
        {
            b.bypass (n);
            done += n;
            lastMoving = 0;
        }
        else if (kind <= 18) // a loop around the position, its ends on samples (a host whose
        { // positions are rounded reports the loop start rounded where it splits)
            const double perSample = b.tempo() / (60.0 * rate);
            const double samples = std::round ((0.5 + 3.5 * random.unit()) / perSample);
            const double start = b.at() - std::round (0.25 * samples) * perSample;
            b.loop (start, start + samples * perSample, ! b.timeline.rounded && random.chance (0.5));
        }
    }
    return b.finished();
}

// A host that gives its project time in samples, mostly one that counts whole samples at 44.1 kHz
// (where beats fall between two samples and are reported at the sample after), with the runs
// where a clock goes wrong most: relocations of every size after large blocks, tiny blocks
// before holds, and loops as long as a block that the host splits at the first sample past the
// loop end (with unsplitLoops: loops of a quarter beat to four beats that the host does not split,
// crossed by blocks of any size).
Timeline randomSampleCountingTimeline (uint64_t seed, bool unsplitLoops = false)
{
    Random random (seed + 1000);
    const double rates[] = { 44100.0, 44100.0, 44100.0, 48000.0, 96000.0 };
    const double rate = rates[random.between (0, 4)];
    const double tempos[] = { 128.0, 100.0, 140.0, 90.0, 120.0, 40.0, 300.0 };
    const double bpm = tempos[random.between (0, 6)];
    const bool wholeSamples = random.chance (0.8);
    const double from = 0.25 * random.between (0, 32);
    // A third start with a count-in from up to two beats before 0, whose sample position the host
    // clamps at 0 (as the VST3 wrapper does), in one to four blocks of up to 64 samples, often
    // shorter than a host's rounding, then larger ones to past 0 (drawn apart: the rest of the
    // timeline is drawn as before).
    Random countIn (seed + 3000);
    const bool countsIn = countIn.chance (1.0 / 3.0);
    TimelineBuilder b (rate, bpm, countsIn ? -2.0 * countIn.unit() : from, false);
    b.givesSamplePositions (wholeSamples);
    const double perSample = bpm / (60.0 * rate);
    const auto total = (juce::int64) (rate * 6.0);
    juce::int64 done = 0;
    if (countsIn)
    {
        b.clampsSamplePositionBeforeZero();
        for (int blocks = countIn.between (1, 4); blocks > 0; --blocks)
        {
            const int n = countIn.between (1, 64);
            b.play (n);
            done += n;
        }
        // It plays on past 0, and two blocks more that show the sample position in step, before
        // the host does anything else (a relocation right after a count-in's clamped sample
        // position can be told only by positions).
        for (int after = 0; after < 2;)
        {
            after += b.at() >= 0.0 ? 1 : 0;
            const int n = countIn.between (64, 4096);
            b.play (n);
            done += n;
        }
    }
    // Blocks played on from the one before since the last relocation, stop, bypass or hold, and
    // whether two such were played (the host showed its positions keep to its sample count).
    int inARow = 0;
    bool shownExact = false;
    auto played = [&] { shownExact = shownExact || ++inARow >= 2; };

    // A position a relocation lands on: a step, or any whole sample.
    auto target = [&] (double near) {
        const double at = std::max (0.0, near);
        return random.chance (0.5) ? 0.25 * std::round (at / 0.25) : std::round (at / perSample) * perSample;
    };

    while (done < total)
    {
        const int kind = random.between (0, 9);
        if (kind != 6 && kind > 3)
            inARow = 0;
        if (kind <= 3)
        {
            for (int blocks = random.between (1, 8); blocks > 0 && done < total; --blocks)
            {
                const int n = random.blockSize (largestBlock);
                b.play (n);
                played();
                done += n;
            }
        }
        else if (kind <= 5) // large blocks, then a relocation of any size either way
        {
            int n = 0;
            for (int blocks = random.between (1, 3); blocks > 0; --blocks)
            {
                n = random.between (8192, largestBlock);
                b.play (n);
                played();
                done += n;
            }
            const double distance = std::exp (std::log (perSample) + random.unit() * (std::log (8.0) - std::log (perSample)));
            double to = target (b.at() + (random.chance (0.5) ? distance : -distance));
            // Back to where the last block (or the exact timeline's last piece) started is a hold
            // as far as any host's report can tell: a relocation lands elsewhere.
            const double back = (b.at() - to) / perSample;
            if (std::abs (back - n) < 1.0 || std::abs (back - exactPiece) < 1.0)
                to += 3.0 * perSample;
            b.relocate (to);
        }
        else if (kind == 6) // a tiny block, then the host holds
        {
            // Only where the host showed that its positions keep to its sample count: otherwise
            // the same position after a block shorter than a host's rounding cannot be told from
            // rounding, and the blocks play on.
            const bool holds = shownExact;
            b.play (random.between (1, 8));
            for (int blocks = random.between (1, 3); blocks > 0; --blocks)
            {
                const int n = random.blockSize (largestBlock);
                if (holds)
                    b.hold (n);
                else
                    b.play (n);
                done += n;
            }
            inARow = 0;
        }
        else if (kind == 7 && unsplitLoops) // a loop from a step, not split at its end
        {
            const double start = 0.25 * std::ceil (b.at() / 0.25);
            b.relocate (start);
            const double length = 0.25 * (1 << random.between (0, 4));
            b.loop (start, start + length, false);
            const auto until = done + (juce::int64) (random.between (2, 8) * length / perSample);
            while (done < until)
            {
                const int n = random.blockSize (largestBlock);
                b.play (n);
                done += n;
            }
            b.endLoop();
            b.relocate (target (b.at() + 1.0));
        }
        else if (kind == 7) // a loop as long as a block, from a step
        {
            const double start = 0.25 * std::ceil (b.at() / 0.25);
            b.relocate (start);
            const double length = random.chance (0.5) ? 0.25 : 0.5;
            b.loop (start, start + length, true, true);
            const int n = (int) std::ceil (length / perSample - 1.0e-3);
            for (int passes = random.between (3, 12); passes > 0; --passes)
            {
                b.play (n);
                done += n;
            }
            b.endLoop();
            b.relocate (target (b.at() + 1.0));
        }
        else if (kind == 8)
        {
            const int n = random.blockSize (4096);
            b.stop (n);
            done += n;
            b.relocate (target (8.0 * random.unit()));
        }
        else
        {
            const int n = random.blockSize (4096);
            b.bypass (n);
            done += n;
        }
    }
    return b.finished();
}

} // namespace

TEST (HostTimelines, TheShortestFailuresPlayAsAtExactPositions)
{
    for (const auto& c : shortCases)
    {
        SCOPED_TRACE (c.name);
        for (const bool autoAdvance : { false, true })
        {
            const auto timeline = c.build();
            expectSameAsExact (timeline, autoAdvance);
            if (c.note == 0)
                continue;
            const auto played = playThrough (timeline.host, timeline.rate, autoAdvance);
            EXPECT_TRUE (std::any_of (played.begin(), played.end(),
                                      [&c] (const Message& m) {
                                          return std::get<1> (m) && std::get<3> (m) == c.note && std::get<0> (m) >= c.from
                                              && std::get<0> (m) < c.until;
                                      }))
                << "note " << c.note << " between samples " << c.from << " and " << c.until;
        }
    }
}

TEST (HostTimelines, TheShrunkHostReportsPlayAsTheirReferences)
{
    for (const auto& c : probeCases)
    {
        SCOPED_TRACE (c.name);
        const auto host = c.host();
        const auto played = playThrough (host, c.rate, c.autoAdvance, c.project());
        expectEveryNoteEndedOnce (played, "as the host reported it");
        for (const auto& range : c.expected)
            EXPECT_EQ (std::count_if (played.begin(), played.end(),
                                      [&range] (const Message& m) {
                                          return std::get<1> (m) && std::get<3> (m) == range.note && std::get<0> (m) >= range.from
                                              && std::get<0> (m) < range.until;
                                      }),
                       range.count)
                << "note-ons of note " << range.note << " from sample " << range.from << " before " << range.until << "\n"
                << describe (played, 0, 24);
        if (c.reference == nullptr)
            continue;
        const auto reference = playThrough (c.reference(), c.rate, c.autoAdvance, c.project());
        juce::int64 total = 0;
        for (const auto& block : host)
            total += block.samples;
        EXPECT_EQ (noteOnCounts (played, total + 1), noteOnCounts (reference, total + 1));
        if (c.exactSamples)
        {
            auto moved = reference;
            if (moveWhereBlocksStartOnTicks (host, c.rate, exactPositionsOf (c.reference(), c.rate), moved, played))
                EXPECT_EQ (sorted (played), sorted (moved)) << "as the host cut it:\n"
                                                            << describe (played, 0, 40) << "cut otherwise, moved:\n"
                                                            << describe (moved, 0, 40);
            else
                EXPECT_EQ (played, reference) << "as the host cut it:\n"
                                              << describe (played, 0, 40) << "cut otherwise:\n"
                                              << describe (reference, 0, 40);
        }
    }
}

class RandomHostTimelines : public ::testing::TestWithParam<int>
{};

INSTANTIATE_TEST_SUITE_P (Seeds, RandomHostTimelines, ::testing::Range (0, seedRanges), [] (const ::testing::TestParamInfo<int>& range) {
    return "from" + std::to_string (1 + seedsPerRange * (uint64_t) range.param);
});

TEST_P (RandomHostTimelines, PlayAsAtExactPositions)
{
    expectSeedsPlayAsAtExactPositions (GetParam(), [] (uint64_t seed) { return randomTimeline (seed); });
}

TEST_P (RandomHostTimelines, WhoseSamplePositionStaysZeroPlayAsAtExactPositions)
{
    expectSeedsPlayAsAtExactPositions (GetParam(), [] (uint64_t seed) { return randomTimeline (seed, HostSamplePosition::staysZero); });
}

// Seeds that went wrong, in which an unsplit loop's pass starts off the host's rounded
// positions: at its rounded loop start after a block that ended at the loop end, or where the
// clock, within the rounding of a small relocation, wrapped a few samples before the host did.
TEST (HostTimelines, RoundingHostsWhoseLoopsWrapOffTheirPositionsPlayAsAtExactPositions)
{
    for (const auto form : { HostSamplePosition::staysZero, HostSamplePosition::followsRoundedPositions })
        expectListedSeedsPlayAsAtExactPositions ({ 1722u, 1894u }, [form] (uint64_t seed) { return randomTimeline (seed, form); });
    SCOPED_TRACE ("seed 1466");
    expectSameAsExact (randomTimeline (1466), true);
}

// Ardour's shape: a sample position that is the host's rounded position in samples, so it moves
// by a block's length only now and then, and a tiny block may show no move at all.
TEST_P (RandomHostTimelines, WhoseSamplePositionFollowsRoundedPositionsPlayAsAtExactPositions)
{
    expectSeedsPlayAsAtExactPositions (GetParam(),
                                       [] (uint64_t seed) { return randomTimeline (seed, HostSamplePosition::followsRoundedPositions); });
}

// Seeds that went wrong, in which blocks move by whole ticks from positions on them: they
// keep to the sample count by chance (on whole samples too, before or after a stray), and a tiny
// block after them that leaves both where they were is no hold.
TEST (HostTimelines, HostsWhoseSamplePositionFollowsRoundedPositionsInWholeRoundingStepsPlayAsAtExactPositions)
{
    expectListedSeedsPlayAsAtExactPositions ({ 1063u, 1273u, 1967u, 2498u, 2816u, 3028u, 3113u, 3126u, 3963u }, [] (uint64_t seed) {
        return randomTimeline (seed, HostSamplePosition::followsRoundedPositions);
    });
}

TEST_P (RandomHostTimelines, OfSampleCountingHostsPlayAsAtExactPositions)
{
    expectSeedsPlayAsAtExactPositions (GetParam(), [] (uint64_t seed) { return randomSampleCountingTimeline (seed); });
}

// Seeds that went wrong, in which a loop as long as its block keeps the sample position
// still and two relocations apart each move by twice the block before: they are no speed, and
// the start after a stop plays at the tempo.
TEST (HostTimelines, SampleCountingHostsWhoseRelocationsApartLookLikeASpeedPlayAsAtExactPositions)
{
    expectListedSeedsPlayAsAtExactPositions ({ 515u, 573u, 714u, 726u, 834u, 911u },
                                             [] (uint64_t seed) { return randomSampleCountingTimeline (seed); });
}

// Seeds that went wrong, in which a relocation a few samples back (within the host's
// rounding) lands on the start of a loop whose every pass is one block: each pass plays. (In
// 2160 a bypass ended within a sample of the rounding after a step: the host now ends it clear.)
TEST (HostTimelines, SampleCountingHostsWithOneBlockPassesAfterASmallRelocationBackPlayAsAtExactPositions)
{
    expectListedSeedsPlayAsAtExactPositions ({ 972u, 1110u, 2097u, 2160u, 3634u },
                                             [] (uint64_t seed) { return randomSampleCountingTimeline (seed); });
}

// One downbeat at each wrap and every pass on its sample, for hosts that count whole samples (a
// pass from the first whole sample at or after the loop start) and hosts that count a pass from
// the exact loop start.
TEST_P (RandomHostTimelines, OfSampleCountingHostsWithUnsplitLoopsPlayAsAtExactPositions)
{
    expectSeedsPlayAsAtExactPositions (GetParam(), [] (uint64_t seed) { return randomSampleCountingTimeline (seed, true); });
}

// Seeds that went wrong, in which a small relocation the clock continued through leaves it
// a few samples off the host's positions before an unsplit loop's end: the host wraps where its own
// count reaches the end. In one the relocation also moves the host just past its rounding.
TEST (HostTimelines, SampleCountingHostsThatRelocatedWithinTheirRoundingWrapUnsplitLoopsAsAtExactPositions)
{
    expectListedSeedsPlayAsAtExactPositions ({ 1110u, 1420u, 2337u, 3257u, 3814u },
                                             [] (uint64_t seed) { return randomSampleCountingTimeline (seed, true); });
}

// A tempo change between continuing blocks of a host that rounds its positions to 1/1920 beat:
// the clock is anchored afresh where the change lies on its own line, so every hit after it lies
// on the sample that tempo gives from there, whatever the host's rounding.
TEST (HostTimelines, ATempoChangeAtRoundedPositionsPlacesEveryHitFromTheChange)
{
    constexpr double rate = 48000.0;
    for (const int blockSize : { 512, 1000, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        Harness h (rate, largestBlock);
        h.processor->liveModel.setSectionedProject (denseSong());
        h.selectSection (1);
        h.ppqQuantum = hostGrid;

        std::vector<Message> messages;
        const juce::int64 change = (96000 / blockSize) * blockSize; // the block boundary nearest before beat 4
        while (h.samplesPlayed < change)
            h.playBlock (blockSize, messages);
        const double atChange = (double) change * 120.0 / (rate * 60.0);
        h.moveTo (atChange);
        h.playHead.ppq = std::round (atChange / hostGrid) * hostGrid;
        h.playHead.bpm = 140.0;
        const juce::int64 end = change + 96000;
        while (h.samplesPlayed < end)
            h.playBlock (blockSize, messages);

        int hats = 0;
        for (const auto& m : messages)
        {
            if (! std::get<1> (m))
                continue;
            const auto sample = std::get<0> (m);
            const bool after = sample >= change;
            const double position = after ? atChange + (double) (sample - change) * 140.0 / (rate * 60.0) : (double) sample / 24000.0;
            const double step = std::round (position * 4.0) / 4.0;
            // (At the first sample at or after the step.)
            const auto expected = after ? change + (juce::int64) std::ceil ((step - atChange) * rate * 60.0 / 140.0 - 1.0e-6)
                                        : std::llround (step * 24000.0);
            EXPECT_EQ (sample, expected) << "note " << std::get<3> (m) << " of the step at beat " << step;
            hats += std::get<3> (m) == 42 ? 1 : 0;
        }
        // Every sixteenth up to the last sample played has its hat.
        const double lastPosition = atChange + (double) (end - 1 - change) * 140.0 / (rate * 60.0);
        EXPECT_EQ (hats, (int) std::floor (lastPosition * 4.0) + 1);
    }
}

// The note-ons of a note, by sample.
std::vector<juce::int64> noteOnsOf (const std::vector<Message>& messages, int note)
{
    std::vector<juce::int64> samples;
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<3> (m) == note)
            samples.push_back (std::get<0> (m));
    return samples;
}

// A host whose transport runs steadily at another speed than the tempo it reports (varispeed),
// reporting it either way: its sample position and its positions both move by the speed times
// the block's length (Ardour's transport speed), or its positions move at the speed while its
// sample position keeps step with the blocks. Every step plays once (where a block after the
// first says the host relocated as far as a block can tell, from the block after it) and, from
// the first blocks on, at the sample where the host's exact position reaches it.
TEST (HostTimelines, AHostAtAnotherSpeedPlaysEveryStepOnceAtTheStretchedTime)
{
    constexpr double rate = 48000.0, bpm = 120.0, perSample = bpm / (60.0 * rate);
    for (const double speed : { 0.5, 0.75, 1.5, 2.0 })
        for (const bool samplesAtSpeed : { true, false })
            for (const int size : { 512, 4096 })
                for (const bool rounded : { false, true })
                {
                    SCOPED_TRACE ("speed " + std::to_string (speed)
                                  + (samplesAtSpeed ? ", the sample position at that speed" : ", the sample position in step")
                                  + ", blocks of " + std::to_string (size) + (rounded ? ", rounded positions" : ""));
                    const auto total = (juce::int64) std::ceil (7.875 / (speed * perSample)); // ends between two steps
                    std::vector<HostBlock> blocks;
                    for (juce::int64 at = 0; at < total; at += size)
                    {
                        auto block = probe ("0 0 120 0 1 0 0 0 0");
                        block.samples = size;
                        block.ppq = speed * (double) at * perSample;
                        if (rounded)
                            block.ppq = onGrid (block.ppq);
                        block.time = samplesAtSpeed ? (juce::int64) std::llround (speed * (double) at) : at;
                        blocks.push_back (block);
                    }
                    const auto played = playThrough (blocks, rate, true, denseSong());
                    expectEveryNoteEndedOnce (played, "at another speed");

                    // The second block of a host whose sample position moves at the speed is a
                    // relocation as far as it can tell; the steps from the third block on play once.
                    const juce::int64 settled = samplesAtSpeed ? 2 * size : 0;
                    const double settledAt = speed * (double) settled * perSample;
                    const double end = speed * (double) (blocks.size() * (size_t) size) * perSample;
                    const auto hats = noteOnsOf (played, 42);
                    std::vector<juce::int64> counted;
                    for (const auto sample : hats)
                        if (sample >= settled)
                            counted.push_back (sample);
                    const auto firstStep = (int) std::ceil (settledAt * 4.0 - 1.0e-9);
                    const auto steps = (int) std::ceil (end * 4.0 - 1.0e-9) - firstStep;
                    ASSERT_EQ ((int) counted.size(), steps) << describe (played, 0, 24);
                    // From the third block on each step lies where the host's exact position reaches
                    // it, give or take the host's rounding (of a position and of the measured tempo).
                    const double tolerance = 2.0 + (rounded ? 2.0 * hostGrid / (speed * perSample) : 0.0);
                    for (size_t i = 0; i < counted.size(); ++i)
                    {
                        const double step = 0.25 * (firstStep + (int) i);
                        const double exact = step / (speed * perSample);
                        if (exact >= 3.0 * size)
                        {
                            EXPECT_NEAR ((double) counted[i], exact, tolerance) << "the step at beat " << step;
                        }
                    }
                }
}

// A host that runs backwards for a while (a negative transport speed), then forward again: from
// the second block behind the one before by more than the host's rounding nothing plays and
// nothing sounds (a block of 4 samples among them moves it less), and from where it is seen to
// run forward again every step plays once, the first at once.
TEST (HostTimelines, ABackwardsSpanPlaysNothingAndResumesCleanly)
{
    constexpr double rate = 48000.0, perSample = 120.0 / (60.0 * rate);
    constexpr int tinyBlock = 4;
    for (const bool samplePositions : { false, true })
        for (const int size : { 512, 2048 })
            for (const double speed : { 1.0, 0.5, 2.0 })
                for (const int tinyAt : { -1, 1, 2, 3 })
                {
                    SCOPED_TRACE (std::string (samplePositions ? "sample positions" : "no sample position") + ", blocks of "
                                  + std::to_string (size) + ", backwards at " + std::to_string (speed)
                                  + (tinyAt >= 0 ? ", the span's block " + std::to_string (tinyAt) + " of 4 samples" : ""));
                    std::vector<HostBlock> blocks;
                    juce::int64 time = 0, samplesCut = 0;
                    auto add = [&] (juce::int64 moveBy, int samples) {
                        auto block = probe ("0 0 120 0 1 0 0 0 0");
                        block.samples = samples;
                        block.ppq = (double) time * perSample;
                        block.hasTime = samplePositions;
                        block.time = time;
                        blocks.push_back (block);
                        time += moveBy;
                        samplesCut += samples;
                    };
                    for (int i = 0; i < 40; ++i)
                        add (size, size);
                    // Where the second block behind the one before by more than the rounding starts.
                    juce::int64 backFrom = -1;
                    int behind = 0;
                    bool lastMovedBack = false;
                    for (int i = 0; i < 16; ++i)
                    {
                        const int samples = i == tinyAt ? tinyBlock : size;
                        if (lastMovedBack && ++behind == 2)
                            backFrom = samplesCut;
                        lastMovedBack = samples != tinyBlock;
                        add (-(juce::int64) std::llround (speed * samples), samples);
                    }
                    // The first block forward again starts behind the one before, as one backwards
                    // would: the host is seen to run forward from the block after it.
                    const juce::int64 resumeSample = samplesCut + size;
                    const double resumeAt = (double) (time + size) * perSample;
                    for (int i = 0; i < 60; ++i)
                        add (size, size);
                    const auto played = playThrough (blocks, rate, true, denseSong());
                    expectEveryNoteEndedOnce (played, "backwards");

                    // From there until the host runs forward again nothing plays, and nothing
                    // sounds on into it.
                    for (const auto& m : played)
                        EXPECT_FALSE (std::get<0> (m) > backFrom && std::get<0> (m) < resumeSample) << describe (played, 0, 40);
                    // Forward again from its position: each step once, at its sample.
                    const auto hats = noteOnsOf (played, 42);
                    std::vector<juce::int64> after;
                    for (const auto sample : hats)
                        if (sample >= resumeSample)
                            after.push_back (sample);
                    const double end = resumeAt + 59.0 * size * perSample;
                    const auto firstStep = (int) std::ceil (resumeAt * 4.0 - 1.0e-9);
                    ASSERT_EQ ((int) after.size(), (int) std::ceil (end * 4.0 - 1.0e-9) - firstStep);
                    for (size_t i = 0; i < after.size(); ++i)
                        EXPECT_NEAR ((double) after[i], (double) resumeSample + (0.25 * (firstStep + (int) i) - resumeAt) / perSample, 1.0);
                }
}

// Hosts that run backwards now and then (a negative transport speed of 0.5x to 2x) for a span of
// random blocks, then forward again from where they stand, giving their sample position in
// step with the blocks, staying 0, moving at the speed backwards, or none, at rounded or exact
// positions. A block moves a host's position either by less than a host's rounding can tell
// (tiny blocks) or by clearly more. Each span: from the second block that lies behind the one
// before by more than that nothing sounds, until the first block that lies ahead of the one
// before; from that block on every step plays once, at the sample where a host at exact
// positions from there plays it.
enum class BackwardsSamplePosition
{
    none,
    inStep,
    staysZero,
    atSpeed,
};

struct BackwardsSpan
{
    juce::int64 silentFrom = 0, resumeSample = 0, until = 0;
    HostBlock resume; // the block the host is seen to run forward again from
};

struct BackwardsTimeline
{
    double rate = 48000.0;
    bool autoAdvance = true;
    std::vector<HostBlock> host;
    std::vector<BackwardsSpan> spans;
    bool rounded = false;
    std::string story;
};

BackwardsTimeline randomBackwardsTimeline (uint64_t seed)
{
    Random random (seed + 3000);
    BackwardsTimeline t;
    t.rate = random.chance (0.5) ? 48000.0 : 44100.0;
    t.autoAdvance = seed % 2 == 0;
    const auto form = (BackwardsSamplePosition) (seed % 4);
    const double bpm = 100.0 + 20.0 * random.between (0, 5);
    const bool rounded = random.chance (0.5);
    t.rounded = rounded;
    const int largest = random.chance (0.3) ? 512 : largestBlock;
    const double perSample = bpm / (60.0 * t.rate);
    const char* forms[] = { "no sample position", "sample position in step", "sample position 0", "sample position at the speed" };
    t.story = std::string (forms[(int) form]) + ", " + std::to_string (bpm) + " bpm at " + std::to_string (t.rate)
        + (rounded ? ", rounded" : "") + ": ";

    double position = 4.0 + 4.0 * random.unit();
    juce::int64 time = (juce::int64) std::llround (position / perSample), at = 0;
    const auto total = (juce::int64) (t.rate * 6.0);
    // Whether a block moves the host's position by more than its rounding can tell; block sizes
    // whose motion lies near that line are not drawn.
    auto telling = [&] (int n, double speed) { return speed * n * perSample > 0.002; };
    auto blockSize = [&] (double speed) {
        for (;;)
        {
            const int n = random.blockSize (largest);
            const double moves = speed * n * perSample;
            if (moves < 0.0004 || moves > 0.002)
                return n;
        }
    };
    auto say = [&] (const std::string& text) {
        if (t.story.size() < 1500)
            t.story += text;
    };
    auto add = [&] (int n, double speed, bool backwards) {
        HostBlock block;
        block.samples = n;
        block.bpm = bpm;
        block.ppq = rounded ? onGrid (position) : position;
        block.hasTime = form != BackwardsSamplePosition::none;
        block.time = form == BackwardsSamplePosition::staysZero ? 0 : time;
        t.host.push_back (block);
        position += (backwards ? -speed : speed) * n * perSample;
        time += backwards && form == BackwardsSamplePosition::atSpeed ? -(juce::int64) std::llround (speed * n) : n;
        at += n;
    };

    while (at < total)
    {
        // Forward, then a span backwards at a speed (with at least two blocks that move it
        // backwards by more than the rounding), then forward again.
        int forward = 0;
        for (juce::int64 until = at + (juce::int64) (t.rate * (0.2 + 0.6 * random.unit())); at < until; ++forward)
            add (blockSize (1.0), 1.0, false);
        const double speed = random.chance (0.3) ? 1.0 : 0.5 + 1.5 * random.unit();
        say (std::to_string (forward) + " blocks on; back at " + std::to_string (speed) + ":");
        if (! t.spans.empty())
            t.spans.back().until = at;
        BackwardsSpan span;
        // The blocks since the span began that lay behind the one before by more than the
        // rounding, and whether the last block moved the host by more than that.
        int behind = 0, tellingBlocks = 0;
        bool lastTelling = false, lastBackwards = false;
        auto count = [&] (int n, double s, bool backwards) {
            if (lastTelling && lastBackwards && ++behind == 2)
                span.silentFrom = at;
            lastTelling = telling (n, s);
            lastBackwards = backwards;
        };
        for (int blocks = random.between (2, 12); (blocks > 0 || tellingBlocks < 2) && position > 1.0; --blocks)
        {
            const int n = blockSize (speed);
            count (n, speed, true);
            tellingBlocks += telling (n, speed) ? 1 : 0;
            add (n, speed, true);
            say (" " + std::to_string (n));
        }
        say ("; on:");
        if (tellingBlocks < 2)
        {
            // Too near the song's start for a span: the host relocates far on.
            position += 8.0;
            time += (juce::int64) std::llround (8.0 / perSample);
            say (" to " + std::to_string (position) + "; ");
            continue;
        }
        // Forward again: the host is seen to run forward from the block after the first that
        // moves it by more than the rounding.
        for (;;)
        {
            const int n = blockSize (1.0);
            if (lastTelling && ! lastBackwards)
            {
                span.resumeSample = at;
                span.resume.bpm = bpm;
                span.resume.ppq = position; // (reported on the nearest tick where the host rounds)
                add (n, 1.0, false);
                break;
            }
            count (n, 1.0, false);
            add (n, 1.0, false);
            say (" " + std::to_string (n));
        }
        say ("; ");
        t.spans.push_back (span);
    }
    if (! t.spans.empty() && t.spans.back().until == 0)
        t.spans.back().until = at;
    return t;
}

// The blocks after a start a host reported on a tick over which the clock narrows down how far
// off its line the tick lay.
constexpr size_t narrowingBlocks = 64;

std::string describeOns (const std::vector<std::pair<juce::int64, int>>& ons)
{
    std::string text;
    for (const auto& [sample, note] : ons)
        text += "  " + std::to_string (sample) + ": " + std::to_string (note) + "\n";
    return text;
}

void expectBackwardsSpansPlayNothingAndResumeCleanly (const BackwardsTimeline& t)
{
    SCOPED_TRACE (t.story);
    const auto played = playThrough (t.host, t.rate, t.autoAdvance);
    expectEveryNoteEndedOnce (played, "running backwards");
    std::vector<juce::int64> blockStarts;
    juce::int64 total = 0;
    for (const auto& block : t.host)
    {
        blockStarts.push_back (total);
        total += block.samples;
    }
    for (const auto& span : t.spans)
    {
        SCOPED_TRACE ("the span silent from sample " + std::to_string (span.silentFrom) + ", forward again from "
                      + std::to_string (span.resumeSample));
        for (const auto& m : played)
            EXPECT_FALSE (std::get<0> (m) > span.silentFrom && std::get<0> (m) < span.resumeSample)
                << (std::get<1> (m) ? "note-on" : "note-off") << " of note " << std::get<3> (m) << " at sample " << std::get<0> (m);
        // From where it runs forward again, as a host at exact positions from there.
        std::vector<HostBlock> exact;
        auto piece = span.resume;
        const double perSample = piece.bpm / (60.0 * t.rate);
        const double from = piece.ppq;
        for (juce::int64 done = 0; done < span.until - span.resumeSample; done += exactPiece)
        {
            piece.samples = exactPiece;
            piece.ppq = from + (double) done * perSample;
            exact.push_back (piece);
        }
        std::vector<std::pair<juce::int64, int>> got, want;
        for (const auto& m : played)
            if (std::get<1> (m) && std::get<0> (m) >= span.resumeSample && std::get<0> (m) < span.until)
                got.emplace_back (std::get<0> (m), std::get<3> (m));
        for (const auto& m : playThrough (exact, t.rate, t.autoAdvance))
            if (std::get<1> (m) && std::get<0> (m) < span.until - span.resumeSample)
                want.emplace_back (span.resumeSample + std::get<0> (m), std::get<3> (m));
        if (! t.rounded)
        {
            EXPECT_EQ (got, want);
            continue;
        }
        // A host that rounds to ticks reports the block it runs forward from on the nearest tick,
        // up to half a tick off its own line: the steps may lie that far off theirs until the
        // blocks after it have narrowed the offset down, then within a sample of theirs, but for a
        // step a block reported on a tick takes from within half a tick before its first sample.
        const auto firstBlock
            = (size_t) (std::lower_bound (blockStarts.begin(), blockStarts.end(), span.resumeSample) - blockStarts.begin());
        const auto settledFrom = firstBlock + narrowingBlocks < blockStarts.size() ? blockStarts[firstBlock + narrowingBlocks] : total;
        const double halfTick = 0.5 * hostGrid / perSample;
        // A start reported less than 0.001 beat after a step starts on it; where the host's line
        // lies within half a tick of that, its report may lie on either side: the step at the
        // first sample plays or not.
        const double pastStep = span.resume.ppq - 0.25 * std::floor (span.resume.ppq / 0.25);
        if (std::abs (pastStep - 0.001) <= 0.5 * hostGrid)
            for (auto* ons : { &got, &want })
                ons->erase (std::remove_if (ons->begin(), ons->end(),
                                            [&span] (const std::pair<juce::int64, int>& on) { return on.first == span.resumeSample; }),
                            ons->end());
        // (A step that close to the span's end may play after it.)
        for (auto* ons : { &got, &want })
            ons->erase (std::remove_if (ons->begin(), ons->end(),
                                        [&span, halfTick] (const std::pair<juce::int64, int>& on) {
                                            return (double) on.first >= (double) span.until - halfTick - 1.0;
                                        }),
                        ons->end());
        ASSERT_EQ (got.size(), want.size()) << "played:\n" << describeOns (got) << "at exact positions:\n" << describeOns (want);
        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE ("note-on " + std::to_string (i) + " (the offset narrowed down from sample " + std::to_string (settledFrom)
                          + ")\nplayed:\n" + describeOns (got) + "at exact positions:\n" + describeOns (want));
            EXPECT_EQ (got[i].second, want[i].second);
            const auto late = (double) (got[i].first - want[i].first);
            // (Until the offset is narrowed down, a block may take a step up to a tick after its own.)
            const bool atBlockStart = std::binary_search (blockStarts.begin(), blockStarts.end(), got[i].first);
            const bool takenByBlock = atBlockStart && late > 0.0 && late <= halfTick + 1.0;
            if (got[i].first < settledFrom)
                EXPECT_TRUE (std::abs (late) <= halfTick + 1.0 || (atBlockStart && late > 0.0 && late <= 2.0 * halfTick + 1.0))
                    << "at " << got[i].first << ", " << late << " samples late";
            else
                EXPECT_TRUE (std::abs (late) <= 1.0 || takenByBlock) << "at " << got[i].first << ", " << late << " samples late";
        }
    }
}

TEST (HostTimelines, RandomHostsRunningBackwardsPlayNothingThenResumeAsAtExactPositions)
{
    for (uint64_t seed = 1; seed <= 120; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        expectBackwardsSpansPlayNothingAndResumeCleanly (randomBackwardsTimeline (seed));
        if (HasFailure())
            return; // the first failing timeline says enough
    }
}

// A host at a steady other speed than its tempo says (0.5x to 2x), cut into random blocks and
// reporting it either way (its sample position and positions both at the speed, or positions at
// the speed with the sample position in step), against a host at exact positions that reports the
// stretched tempo (with a steady length, every block that long). The first blocks may tell a
// speed from a relocation only as they go: the counts compare from the third block, the samples
// from the fourth (and from after any block longer than the host's motion before it), give or
// take the host's rounding allowance (the clock runs on within it). A block too short to move the
// host two samples off its length shows nothing of the speed: it is none of those first blocks.
// The steps the first blocks fell short of play at the first sample of the block the count
// starts with: the count starts after that sample.
struct SpeedTimeline
{
    double rate = 48000.0;
    std::vector<HostBlock> host, exact;
    juce::int64 countedFrom = 0, timedFrom = 0;
    double tolerance = 2.0; // in samples
    std::string story;
};

SpeedTimeline randomSpeedTimeline (uint64_t seed, bool samplesAtSpeed, int steadyLength = 0)
{
    Random random (seed + 2000);
    SpeedTimeline t;
    t.rate = random.chance (0.5) ? 48000.0 : 44100.0;
    const double bpm = 100.0 + 20.0 * random.between (0, 5);
    const double speed = 0.5 + 1.5 * random.unit();
    const bool rounded = random.chance (0.5);
    const int largest = random.chance (0.3) ? 512 : largestBlock;
    const double start = onGrid (4.0 * random.unit());
    const double perSample = bpm / (60.0 * t.rate);
    const auto origin = (juce::int64) std::llround (start / perSample);
    t.story = "speed " + std::to_string (speed) + ", " + std::to_string (bpm) + " bpm at " + std::to_string (t.rate)
        + (samplesAtSpeed ? ", sample position at the speed" : ", sample position in step") + (rounded ? ", rounded" : "") + ", from "
        + std::to_string (start) + ": ";
    const auto total = (juce::int64) (t.rate * 6.0);
    int blocks = 0;
    for (juce::int64 at = 0; at < total;)
    {
        const int n = steadyLength > 0 ? steadyLength : random.blockSize (largest);
        HostBlock block;
        block.samples = n;
        block.bpm = bpm;
        block.ppq = start + speed * (double) at * perSample;
        if (rounded)
            block.ppq = onGrid (block.ppq);
        block.hasTime = true;
        block.time = origin + (samplesAtSpeed ? (juce::int64) std::llround (speed * (double) at) : at);
        t.host.push_back (block);
        if (t.story.size() < 1500)
            t.story += std::to_string (n) + " ";
        // A block longer than the host's motion before it is played before the host has shown
        // its speed well enough to place a block that long (its positions may be rounded by up to
        // 0.001 beat): it plays at the tempo known so far, its steps early or late, once. The count
        // starts after it and after the sample where the host reaches where the block went at
        // the reported tempo (a step it played early is not played again); the samples with the
        // block after it.
        if (at < n)
        {
            const double reach = (block.ppq + n * perSample - start) / (speed * perSample);
            t.countedFrom = std::max ({ t.countedFrom, at + n + 1, (juce::int64) std::ceil (reach) + 1 });
            t.timedFrom = std::max (t.timedFrom, t.countedFrom);
        }
        at += n;
        if (std::abs (speed - 1.0) * n <= 2.0)
            continue;
        if (++blocks == 2)
            t.countedFrom = std::max (t.countedFrom, at);
        if (blocks == 3)
            t.timedFrom = std::max (t.timedFrom, at);
    }
    for (juce::int64 at = 0; at < total + largestBlock;)
    {
        HostBlock piece;
        piece.samples = exactPiece;
        piece.bpm = bpm * speed;
        piece.ppq = start + speed * (double) at * perSample;
        piece.hasTime = true;
        piece.time = origin + at;
        t.exact.push_back (piece);
        at += exactPiece;
    }
    t.tolerance = 2.0 + (0.001 + (rounded ? 2.0 * hostGrid : 0.0)) / (speed * perSample);
    return t;
}

void expectAsAtTheStretchedTempo (const SpeedTimeline& t)
{
    SCOPED_TRACE (t.story);
    const auto played = playThrough (t.host, t.rate, true, denseSong());
    auto exact = playThrough (t.exact, t.rate, true, denseSong());
    expectEveryNoteEndedOnce (played, "at another speed");
    juce::int64 total = 0;
    for (const auto& block : t.host)
        total += block.samples;
    const auto cut = countedUntil (exact, total);
    // A step within the allowance of where the count starts may play on either side of it: the
    // count then starts after it.
    auto countedFrom = t.countedFrom + 1;
    for (const auto& m : exact)
        if (std::get<1> (m) && std::abs ((double) (std::get<0> (m) - t.countedFrom)) <= t.tolerance)
            countedFrom = std::max (countedFrom, std::get<0> (m) + (juce::int64) std::ceil (t.tolerance) + 1);
    std::map<int, std::vector<juce::int64>> playedOns, exactOns;
    for (const auto& m : played)
        if (std::get<1> (m) && std::get<0> (m) >= countedFrom && std::get<0> (m) < cut)
            playedOns[std::get<3> (m)].push_back (std::get<0> (m));
    for (const auto& m : exact)
        if (std::get<1> (m) && std::get<0> (m) >= countedFrom && std::get<0> (m) < cut)
            exactOns[std::get<3> (m)].push_back (std::get<0> (m));
    for (const auto& [note, samples] : exactOns)
    {
        const auto& got = playedOns[note];
        ASSERT_EQ (got.size(), samples.size()) << "note-ons of note " << note << "\nas the host cut it:\n"
                                               << describe (played, 0, 24) << "at exact positions:\n"
                                               << describe (exact, 0, 24);
        for (size_t i = 0; i < samples.size(); ++i)
            if (samples[i] >= t.timedFrom)
            {
                EXPECT_NEAR ((double) got[i], (double) samples[i], t.tolerance) << "note " << note;
            }
    }
    EXPECT_EQ (playedOns.size(), exactOns.size());
}

TEST (HostTimelines, RandomHostsAtAnotherSpeedInSteadyBlocksPlayEveryStepOnceAtTheStretchedTime)
{
    for (const int length : { 64, 512, 1000, 4096, 16384 })
        for (const bool samplesAtSpeed : { true, false })
            for (uint64_t seed = 1; seed <= 120; ++seed)
            {
                SCOPED_TRACE ("seed " + std::to_string (seed) + ", blocks of " + std::to_string (length)
                              + (samplesAtSpeed ? ", sample position at the speed" : ", sample position in step"));
                expectAsAtTheStretchedTempo (randomSpeedTimeline (seed, samplesAtSpeed, length));
                if (HasFailure())
                    return; // the first failing timeline says enough
            }
}

TEST (HostTimelines, RandomHostsAtAnotherSpeedInRandomBlocksPlayEveryStepOnceAtTheStretchedTime)
{
    for (uint64_t seed = 1; seed <= 120; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        expectAsAtTheStretchedTempo (randomSpeedTimeline (seed, seed % 2 == 0));
        if (HasFailure())
            return; // the first failing timeline says enough
    }
}

// Seeds beyond the ranges above whose first blocks tell little: a block of one sample after the
// first (a relocation as far as it can tell, and too short to show the speed after it), and blocks
// of 64 whose rounded positions show the speed only from the third, which plays the step the first
// two fell short of at its first sample.
TEST (HostTimelines, HostsAtAnotherSpeedWhoseFirstBlocksTellLittlePlayEveryStepOnceAtTheStretchedTime)
{
    {
        SCOPED_TRACE ("seed 994");
        expectAsAtTheStretchedTempo (randomSpeedTimeline (994, true));
    }
    {
        SCOPED_TRACE ("seed 552, blocks of 64, sample position in step");
        expectAsAtTheStretchedTempo (randomSpeedTimeline (552, false, 64));
    }
}
