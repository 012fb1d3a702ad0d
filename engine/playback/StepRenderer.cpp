#include "engine/playback/StepRenderer.h"

#include "engine/playback/RenderHashes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace Dravo
{
namespace
{
using SongMode::chaosKnob, SongMode::driftKnob, SongMode::humanizeKnob;

constexpr double stepLength = 0.25; // scaled beats per step
constexpr float controlThreshold = 0.001f;

int clampVelocity (int v) { return std::clamp (v, 1, 127); }
int clampNote (int note, int octaveOffset) { return std::clamp (note + 12 * octaveOffset, 0, 127); }
int midiChannelOf (int channel) { return std::clamp (channel - 1, 0, 15) + 1; }

// The bytes juce::MidiMessage::noteOn and noteOff write, added without building a message for
// every event of a dense block.
void addNoteMessage (juce::MidiBuffer& midi, int status, int channel, int note, juce::uint8 velocity, int sampleOffset)
{
    const juce::uint8 bytes[3] { (juce::uint8) (status | (midiChannelOf (channel) - 1)), (juce::uint8) (note & 0x7f),
                                 std::min (velocity, (juce::uint8) 127) };
    midi.addEvent (bytes, 3, sampleOffset);
}

// Offsets beyond this many samples from the block are not a tempo anyone plays; they are held
// here so that the conversions below stay defined.
constexpr double largestOffset = 1.0e9;
int64_t samplesTowardZero (double v) { return (int64_t) std::trunc (std::clamp (v, -largestOffset, largestOffset)); }

// Block edges and step times carry rounding noise far below this (in samples): a time this close
// after a sample lies on it.
constexpr double onSampleTolerance = 1.0e-3;

int64_t floorDiv (int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool isRenderable (const RenderWindow& w)
{
    return w.numSamples > 0 && std::isfinite (w.scaledStart) && std::isfinite (w.scaledTempo) && w.scaledTempo > 0.0
        && std::isfinite (w.sampleRate) && w.sampleRate > 0.0 && std::abs (w.scaledStart) < 1.0e15 && std::isfinite (w.windowStart())
        && std::isfinite (w.windowEnd()) && std::abs (w.windowStart()) < 1.0e15;
}

// The farthest drift of up to driftMs moves a hit earlier, in samples, with room to spare for
// the rounding of the float product the drift is worked out with.
int64_t earliestDriftOf (float drift, float driftMs, double sampleRate)
{
    if (! (drift > controlThreshold))
        return 0;
    const double farthest = 0.5 * (double) drift * (double) driftMs * sampleRate / 1000.0;
    return (int64_t) std::ceil (std::min (farthest * (1.0 + 1.0e-5), largestOffset)) + 1;
}

// A ratchet's sub-hit spacing for each sub-hit count, divided out beforehand (the same doubles).
constexpr auto subHitLengths = [] {
    std::array<double, maxSubHitsPerStep + 1> lengths {};
    for (size_t k = 1; k < lengths.size(); ++k)
        lengths[k] = stepLength / (double) k;
    return lengths;
}();

double subHitLength (size_t count) { return count < subHitLengths.size() ? subHitLengths[count] : stepLength / (double) count; }

bool isMuted (int mask, int row) { return ((mask >> row) & 1) != 0; }

int stepCountOf (const InstrumentRow& row) { return std::clamp (row.stepCount, 1, maxRowSteps); }

// The step of a row of n steps that global step M plays: the row starts over every n steps.
int rowStepOf (int64_t M, int n) { return (int) (((M % n) + n) % n); }

uint32_t bitsOf (float value)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

uint64_t bitsOf (double value)
{
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

void StepRenderer::prepare()
{
    events.reserve (eventCapacity + soundingCapacity); // with a note ending for each note a full block leaves out
    carried.reserve (carriedCapacity);
    playedAhead.reserve (playedAheadCapacity);
    pendingNoteOffs.reserve (soundingCapacity); // one entry per channel and note
}

void StepRenderer::reset()
{
    pendingNoteOffs.clear();
    events.clear();
    carried.clear();
    playedAhead.clear();
}

double StepRenderer::lookAheadSeconds (float drift)
{
    if (drift <= controlThreshold)
        return 0.0;
    return 1.25 * (double) drift * 0.5 * (double) singleHitDriftMs / 1000.0;
}

void StepRenderer::beginBlock (int numSamples, int muteMask, bool continuesPreviousBlock, double windowStart)
{
    // The steps before this block's window were owned by earlier blocks: whatever they played
    // ahead is settled.
    if (! continuesPreviousBlock)
        playedAhead.clear();
    else
        playedAhead.erase (std::remove_if (playedAhead.begin(), playedAhead.end(),
                                           [windowStart] (const PlayedAheadHit& hit) { return hit.time < windowStart; }),
                           playedAhead.end());

    blockEvents = 0;
    if (std::exchange (anyEndedWhenFull, false))
        endedWhenFull.reset();
    size_t kept = 0;
    for (auto event : carried)
    {
        if (isMuted (muteMask, event.instrument))
            continue;

        if (event.sampleOffset < numSamples)
        {
            if (blockEvents < eventCapacity)
            {
                events.push_back (event);
                ++blockEvents;
            }
            else
            {
                endNoteLeftOut (event);
            }
            continue;
        }

        event.sampleOffset -= numSamples;
        carried[kept++] = event;
    }
    carried.resize (kept);
}

// The sample of a time, counted from the block's first sample: the first sample at or after it,
// as a host's automation point between two samples takes effect at the sample after. A time
// between two blocks' samples thus plays at the later block's first sample, with that block,
// wherever the host cut its blocks. Outside the block for a step rendered ahead.
int64_t StepRenderer::offsetOf (double time, double scaledStart, double samplesPerBeat)
{
    const double exact = std::clamp ((time - scaledStart) * samplesPerBeat, -largestOffset, largestOffset) - onSampleTolerance;
    // std::ceil, in whole numbers: the cast rounds toward zero, which is the ceiling below zero and
    // one short of it above, off whole numbers. Every block works out a dozen of these.
    const auto towardZero = (int64_t) exact;
    return (double) towardZero < exact ? towardZero + 1 : towardZero;
}

StepRenderer::StepPlace StepRenderer::stepPlaceOf (int64_t globalStep, const RenderWindow& window, double samplesPerBeat)
{
    const double time = (double) globalStep * stepLength;
    return { time, offsetOf (time, window.scaledStart, samplesPerBeat), window.isAhead (time) };
}

void StepRenderer::renderRows (const RenderRows& rows, const RenderWindow& window, const RenderControls& controls)
{
    if (! isRenderable (window))
        return;

    const double windowStart = window.windowStart(), windowEnd = window.windowEnd(), samplesPerBeat = window.samplesPerBeat();
    const auto firstStep = (int64_t) std::floor (windowStart / stepLength);
    const auto endStep = (int64_t) std::ceil (windowEnd / stepLength);
    if (endStep - firstStep > maxStepsPerWindow)
        return;

    ComposeKey key;
    for (size_t k = 0; k < key.knobs.size(); ++k)
        key.knobs[k] = bitsOf (controls.knobs[k]);
    key.sampleRate = bitsOf (window.sampleRate);

    for (int i = 0; i < numInstrumentRows; ++i)
    {
        const auto& row = rows[(size_t) i];
        if (row.row == nullptr || isMuted (controls.muteMask, i) || row.notes == nullptr || row.numNotes <= 0)
            continue;

        const PlaceContext context { &row, i, &window, &controls, windowStart, windowEnd, samplesPerBeat };
        auto& queue = queues[(size_t) i];
        if (row.source != 0 && fillQueue (queue, row, key, i, windowStart, firstStep, endStep, controls, window.sampleRate))
        {
            for (size_t k = 0; k < queue.count; ++k)
            {
                const auto& hit = queue.at (k);
                if (hit.time >= windowEnd)
                    break;
                placeHit (hit, context);
            }
            continue;
        }
        renderRowAfresh (context, firstStep, endStep);
    }
}

void StepRenderer::renderRowAfresh (const PlaceContext& context, int64_t firstStep, int64_t endStep)
{
    // Every step before endStep starts before the window's end, and every step after the first
    // one starts after the window's start. Only the step the window starts in can have all its
    // hits before the window, once its last sub-hit is past; a step rendered ahead reaches the
    // block only where drift can move its first hit into it. Steps that cannot reach the block
    // are not drawn.
    const auto& window = *context.window;
    const auto& row = *context.row->row;
    const float drift = context.controls->knobs[driftKnob];
    const auto earliestDrift = earliestDriftOf (drift, singleHitDriftMs, window.sampleRate);
    const auto earliestSubHitDrift = earliestDriftOf (drift, subHitDriftMs, window.sampleRate);
    const auto numSamples = (int64_t) window.numSamples;
    const int n = stepCountOf (row);
    std::array<ComposedHit, maxHitsPerStep> hits;

    for (int64_t M = firstStep; M < endStep; ++M)
    {
        const auto step = stepPlaceOf (M, window, context.samplesPerBeat);
        const size_t count = row.subHits[(size_t) rowStepOf (M, n)].size();
        const double lastHit = count > 1 ? step.time + (double) (count - 1) * subHitLength (count) : step.time;
        const bool past = M == firstStep && lastHit < context.windowStart;
        const bool beyond = step.ahead && step.offset - (count > 1 ? earliestSubHitDrift : earliestDrift) >= numSamples;
        if (past || beyond)
            continue;
        const size_t composed = composeStep (row, context.instrument, M, *context.controls, window.sampleRate, hits.data());
        for (size_t k = 0; k < composed; ++k)
            placeHit (hits[k], context);
    }
}

bool StepRenderer::fillQueue (RowQueue& queue, const RenderRow& row, const ComposeKey& key, int instrument, double windowStart,
                              int64_t firstStep, int64_t endStep, const RenderControls& controls, double sampleRate)
{
    // Other rows or knobs, a window that starts before the hits kept or past the steps composed:
    // the queue starts afresh.
    if (queue.source != row.source || queue.row != row.row || ! (queue.key == key) || windowStart < queue.from || firstStep > queue.endStep)
    {
        queue.source = row.source;
        queue.row = row.row;
        queue.key = key;
        queue.endStep = firstStep;
        queue.head = queue.count = 0;
    }
    // The hits before the window are settled: no later window starts before it.
    queue.from = windowStart;
    while (queue.count > 0 && queue.at (0).time < windowStart)
    {
        queue.head = (queue.head + 1) & (RowQueue::capacity - 1);
        --queue.count;
    }
    if (queue.endStep >= endStep)
        return true;

    const auto& steps = *row.row;
    const int n = stepCountOf (steps);
    std::array<ComposedHit, maxHitsPerStep> hits;
    for (; queue.endStep < endStep; ++queue.endStep)
    {
        const auto& subHits = steps.subHits[(size_t) rowStepOf (queue.endStep, n)];
        if (queue.count + std::max<size_t> (subHits.size(), 1) > RowQueue::capacity)
        {
            queue.source = 0; // the window's steps do not fit: they are drawn block by block
            queue.head = queue.count = 0;
            return false;
        }
        const size_t composed = composeStep (steps, instrument, queue.endStep, controls, sampleRate, hits.data());
        for (size_t k = 0; k < composed; ++k)
            queue.hits[(queue.head + queue.count++) & (RowQueue::capacity - 1)] = hits[k];
    }
    return true;
}

int StepRenderer::composedVelocity (int v, int i, int P, int32_t C, const RenderControls& controls)
{
    if (controls.knobs[humanizeKnob] > controlThreshold)
    {
        const float r = RenderHashes::unitOf (RenderHashes::velocityHumanizeHash (i, P)) - 0.5f;
        v = clampVelocity (v + (int) std::trunc (controls.knobs[humanizeKnob] * 0.45f * r * (float) v));
    }

    if (controls.knobs[driftKnob] > controlThreshold)
    {
        const float r = RenderHashes::unitOf (RenderHashes::velocityDriftHash (i, P, C)) - 0.5f;
        v = clampVelocity (v - (int) std::trunc (controls.knobs[driftKnob] * (r * -30.0f)));
    }

    if (isHiHatRow (i) && v > 0)
        v = clampVelocity (juce::roundToInt ((float) v * hiHatVelocityShare));
    return v;
}

size_t StepRenderer::composeStep (const InstrumentRow& row, int i, int64_t M, const RenderControls& controls, double sampleRate,
                                  ComposedHit* hits)
{
    const int n = stepCountOf (row);
    const int P = rowStepOf (M, n);
    const auto C = (int32_t) floorDiv (M, n);
    const double S = (double) M * stepLength;
    const auto& subHits = row.subHits[(size_t) P];
    const bool ratchet = subHits.size() > 1;
    const double sub = ratchet ? subHitLength (subHits.size()) : stepLength;

    const bool swings = controls.knobs[humanizeKnob] > controlThreshold, drifts = controls.knobs[driftKnob] > controlThreshold;
    const auto driftOf = [&] (float driftMs, uint32_t driftHash) -> int64_t {
        if (! drifts)
            return 0;
        const float r = RenderHashes::unitOf (driftHash) - 0.5f;
        return samplesTowardZero ((double) (r * (controls.knobs[driftKnob] * driftMs)) * sampleRate / 1000.0);
    };

    int v = row.velocity[P];

    if (controls.knobs[chaosKnob] > controlThreshold)
    {
        const auto h = RenderHashes::chaosHash (i, P, C);
        const float r = RenderHashes::unitOf (h);
        if (v > 0 && r < 0.05f * controls.knobs[chaosKnob])
            return 0; // dropped: no event at all
        if (v <= 0 && r > 1.0f - 0.1f * controls.knobs[chaosKnob])
            v = (int) (h % 30u) + 40; // ghost hit
    }

    if (v <= 0)
        return 0;

    const int chance = row.chance[P];
    if (chance < 100 && ! (chance > 0 && RenderHashes::chanceDraw (M, P, i) < (uint32_t) chance))
    {
        // A silent event ends the row's sounding note at the step's time; no swing, no drift.
        hits[0] = { M, S, 0.0, 0, 0 };
        return 1;
    }

    if (ratchet)
    {
        // Rows hold at most maxSubHitsPerStep sub-hits a step (the parse keeps no more).
        size_t count = 0;
        for (size_t j = 0; j < std::min (subHits.size(), maxHitsPerStep); ++j)
            if (subHits[j] > 0)
                hits[count++] = { M, S + (double) j * sub, swings && (j & 1) != 0 ? sub : 0.0,
                                  driftOf (subHitDriftMs, drifts ? RenderHashes::subHitDriftHash (i, P, C, (int) j) : 0u),
                                  composedVelocity (subHits[j], i, P, C, controls) };
        return count;
    }

    hits[0]
        = { M, S, swings && (P & 1) != 0 ? sub : 0.0, driftOf (singleHitDriftMs, drifts ? RenderHashes::singleHitDriftHash (i, P, C) : 0u),
            composedVelocity (v, i, P, C, controls) };
    return 1;
}

// Places a composed hit in the block: a hit the window does not hold is another block's. Swing
// moves a hit by a share of its length in samples at the block's tempo; a hit rendered ahead that
// stays past the block's end is left to a later block.
void StepRenderer::placeHit (const ComposedHit& hit, const PlaceContext& context)
{
    if (! (context.windowStart <= hit.time && hit.time < context.windowEnd))
        return;
    const auto& window = *context.window;
    auto offset = offsetOf (hit.time, window.scaledStart, context.samplesPerBeat);
    if (hit.velocity == 0)
    {
        appendEvents (context, hit.step, 0, offset, hit.time);
        return;
    }
    if (hit.swingLength != 0.0)
        offset += samplesTowardZero ((double) (context.controls->knobs[humanizeKnob] * 0.75f) * hit.swingLength * context.samplesPerBeat);
    offset += hit.drift;
    if (window.isAhead (hit.time) && offset >= (int64_t) window.numSamples)
        return; // a later block renders it again
    appendEvents (context, hit.step, hit.velocity, offset, hit.time);
}

bool StepRenderer::tookPlayedAhead (int64_t globalStep, int instrument, double time, bool ownStep)
{
    const auto played = std::find_if (playedAhead.begin(), playedAhead.end(), [&] (const PlayedAheadHit& hit) {
        return hit.globalStep == globalStep && hit.instrument == instrument && hit.time == time;
    });
    if (played == playedAhead.end())
        return false;
    if (ownStep)
        playedAhead.erase (played); // its step is rendered as its own only once
    return true;
}

// time: the hit's unshifted time, which decides whether its step is this block's own or rendered
// ahead. offset: where it plays, counted from the block's first sample.
void StepRenderer::appendEvents (const PlaceContext& context, int64_t globalStep, int velocity, int64_t offset, double time)
{
    const auto& row = *context.row;
    const int numSamples = context.window->numSamples;
    const int octave = context.controls->octaveOffset;
    const bool ahead = context.window->isAhead (time);

    if (! playedAhead.empty() && tookPlayedAhead (globalStep, context.instrument, time, ! ahead))
        return; // an earlier block played it

    if (offset >= numSamples)
    {
        if (ahead)
            return; // a later block renders the step again, as its own or ahead, and plays it

        if (carried.size() + (size_t) row.numNotes <= carriedCapacity)
        {
            const auto due = (int32_t) (offset - numSamples);
            for (int k = 0; k < row.numNotes; ++k)
                carried.push_back ({ context.instrument, clampNote (row.notes[k], octave), velocity, due, row.channel });
            return;
        }
        offset = numSamples - 1;
    }

    // A block full of hits (an absurd tempo or block size) plays no more of them; their notes end
    // at the first one left out.
    if (blockEvents + (size_t) row.numNotes > eventCapacity)
    {
        const auto at = (int32_t) std::clamp<int64_t> (offset, context.window->firstSample, numSamples - 1);
        for (int k = 0; k < row.numNotes; ++k)
            endNoteLeftOut ({ context.instrument, clampNote (row.notes[k], octave), 0, at, row.channel });
        return;
    }

    if (ahead)
    {
        if (playedAhead.size() >= playedAheadCapacity)
            return; // the block that owns the step plays it, late rather than twice
        playedAhead.push_back ({ globalStep, context.instrument, time });
    }

    // A hit due before the block or stretch (its step just after playback starts, after a jump or
    // after a loop's wrap) plays at once.
    const auto at = (int32_t) std::max<int64_t> (offset, context.window->firstSample);
    for (int k = 0; k < row.numNotes; ++k)
        events.push_back ({ context.instrument, clampNote (row.notes[k], octave), velocity, at, row.channel });
    blockEvents += (size_t) row.numNotes;
}

void StepRenderer::endNoteLeftOut (NoteEvent event)
{
    const auto key = (size_t) ((midiChannelOf (event.channel) - 1) * 128 + (event.note & 0x7f));
    if (endedWhenFull.test (key))
        return; // its first hit left out ends it; a later one finds it ended
    endedWhenFull.set (key);
    anyEndedWhenFull = true;
    event.velocity = 0;
    events.push_back (event);
}

void StepRenderer::endUnmappedNotes (const RenderRows& rows, const RenderControls& controls, juce::MidiBuffer& midi)
{
    for (auto k = (int) pendingNoteOffs.size() - 1; k >= 0; --k)
    {
        const auto entry = pendingNoteOffs[(size_t) k];
        bool stillMaps = false;

        if (entry.instrument >= 0 && entry.instrument < numInstrumentRows && ! isMuted (controls.muteMask, entry.instrument))
        {
            const auto& row = rows[(size_t) entry.instrument];
            if (row.channel == entry.channel && row.notes != nullptr)
                for (int n = 0; n < row.numNotes && ! stillMaps; ++n)
                    stillMaps = clampNote (row.notes[n], controls.octaveOffset) == entry.note;
        }

        if (stillMaps)
            continue;

        midi.addEvent (juce::MidiMessage::noteOff (midiChannelOf (entry.channel), entry.note & 0x7f), 0);
        pendingNoteOffs.erase (pendingNoteOffs.begin() + k);
    }
}

bool StepRenderer::eventOrderLess (const NoteEvent& a, const NoteEvent& b)
{
    if (a.sampleOffset != b.sampleOffset)
        return a.sampleOffset < b.sampleOffset;
    if (a.channel != b.channel)
        return a.channel < b.channel;
    return a.note < b.note;
}

void StepRenderer::limitBlockOutput (int maxEvents) noexcept { outputRoom = (int64_t) maxEvents - (int64_t) pendingNoteOffs.size(); }

void StepRenderer::writeNoteEvents (juce::MidiBuffer& midi)
{
    std::sort (events.begin(), events.end(), eventOrderLess);

    // Merge each run of equal sample, channel and note into one event, the loudest of the run.
    size_t merged = 0;
    int64_t noteOns = 0;
    for (size_t first = 0; first < events.size();)
    {
        auto event = events[first];
        size_t next = first + 1;
        for (; next < events.size() && ! eventOrderLess (event, events[next]); ++next)
        {
            if (events[next].velocity > event.velocity)
            {
                event.velocity = events[next].velocity;
                event.instrument = events[next].instrument;
            }
        }
        first = next;
        events[merged++] = event;
        noteOns += event.velocity != 0 ? 1 : 0;
    }
    events.resize (merged);

    // A note-on costs two of the room: itself and the note-off it will need. Note-offs cost none,
    // each ending a note the room already counts.
    const int64_t written = std::clamp<int64_t> (outputRoom / 2, 0, noteOns);
    int64_t index = 0;

    for (const auto& event : events)
    {
        const auto sounding = std::find_if (pendingNoteOffs.begin(), pendingNoteOffs.end(),
                                            [&] (const PendingNoteOff& p) { return p.channel == event.channel && p.note == event.note; });
        if (sounding != pendingNoteOffs.end())
        {
            addNoteMessage (midi, 0x80, sounding->channel, sounding->note, 0, event.sampleOffset);
            pendingNoteOffs.erase (sounding);
        }

        if (event.velocity == 0)
            continue;

        // The block's first note-ons in time order are written; from the first one left out, none.
        if (index++ >= written)
            continue;

        addNoteMessage (midi, 0x90, event.channel, event.note, (juce::uint8) std::min (event.velocity, 127), event.sampleOffset);
        pendingNoteOffs.push_back ({ event.instrument, event.note, event.channel });
    }
    outputRoom -= 2 * written;

    events.clear();
}

void StepRenderer::flushPendingNoteOffs (juce::MidiBuffer& midi, int sampleOffset)
{
    for (const auto& entry : pendingNoteOffs)
        midi.addEvent (juce::MidiMessage::noteOff (midiChannelOf (entry.channel), entry.note & 0x7f), sampleOffset);
    pendingNoteOffs.clear();
    carried.clear();
    playedAhead.clear();
}
} // namespace Dravo
