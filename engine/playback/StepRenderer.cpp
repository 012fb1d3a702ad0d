#include "engine/playback/StepRenderer.h"

#include "engine/playback/RenderHashes.h"

#include <algorithm>
#include <cmath>

namespace Dravo
{
namespace
{
constexpr double stepLength = 0.25; // scaled beats per step
constexpr float controlThreshold = 0.001f;

// Enough for dense patterns at large blocks; at most one sounding entry per channel and note.
constexpr size_t reservedEvents = 8192;
constexpr size_t reservedPendingNotes = 16 * 128;

int clampVelocity (int v) { return std::clamp (v, 1, 127); }
int clampNote (int note, int octaveOffset) { return std::clamp (note + 12 * octaveOffset, 0, 127); }
int midiChannelOf (int channel) { return std::clamp (channel - 1, 0, 15) + 1; }
int toIntTowardZero (double v) { return (int) std::trunc (v); }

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

bool isMuted (int mask, int row) { return ((mask >> row) & 1) != 0; }
} // namespace

void StepRenderer::prepare()
{
    events.reserve (reservedEvents);
    pendingNoteOffs.reserve (reservedPendingNotes);
}

void StepRenderer::reset()
{
    pendingNoteOffs.clear();
    events.clear();
}

int StepRenderer::offsetOf (double stepTime, const RenderWindow& window) const
{
    const int offset = juce::roundToInt (std::max (0.0, (stepTime - window.scaledStart) * window.samplesPerBeat()));
    return std::clamp (offset, 0, window.numSamples - 1);
}

void StepRenderer::renderRows (const RenderRows& rows, const RenderWindow& window, const RenderControls& controls)
{
    if (! isRenderable (window))
        return;

    const auto firstStep = (int64_t) std::floor (window.windowStart() / stepLength);
    const auto endStep = (int64_t) std::ceil (window.windowEnd() / stepLength);
    if (endStep - firstStep > maxStepsPerWindow)
        return;

    for (int i = 0; i < numInstrumentRows; ++i)
    {
        const auto& row = rows[(size_t) i];
        if (row.row == nullptr || isMuted (controls.muteMask, i) || row.notes == nullptr || row.numNotes <= 0)
            continue;

        const int n = std::clamp (row.row->stepCount, 1, maxRowSteps);

        for (int64_t M = firstStep; M < endStep; ++M)
        {
            const auto P = (int) (((M % n) + n) % n);
            const auto C = (int32_t) floorDiv (M, n);
            renderStep (M, { i, P, C, &row, &window, &controls });
        }
    }
}

void StepRenderer::renderStep (int64_t M, const StepContext& context)
{
    const auto& row = *context.row->row;
    const auto& window = *context.window;
    const auto& controls = *context.controls;
    const int i = context.instrument, P = context.step;
    const int32_t C = context.cycle;

    int v = row.velocity[P];

    if (controls.chaos > controlThreshold)
    {
        const auto h = RenderHashes::chaosHash (i, P, C);
        const float r = RenderHashes::unitOf (h);
        if (v > 0 && r < 0.05f * controls.chaos)
            return; // dropped: no event at all
        if (v <= 0 && r > 1.0f - 0.1f * controls.chaos)
            v = (int) (h % 30u) + 40; // ghost hit
    }

    if (v <= 0)
        return;

    const double S = (double) M * stepLength;
    const double s0 = window.windowStart(), s1 = window.windowEnd();
    const int chance = row.chance[P];
    const bool plays = chance >= 100 || (chance > 0 && RenderHashes::chanceDraw (M, P, i) < (uint32_t) chance);

    if (! plays)
    {
        // A silent event ends the row's sounding note at the step's time; no swing, no drift.
        if (s0 <= S && S < s1)
            appendEvents (context, 0, offsetOf (S, window));
        return;
    }

    const double samplesPerBeat = window.samplesPerBeat();
    const auto& subHits = row.subHits[P];

    if (subHits.size() > 1)
    {
        const double sub = stepLength / (double) subHits.size();
        for (size_t j = 0; j < subHits.size(); ++j)
        {
            const double t = S + (double) j * sub;
            if (subHits[j] <= 0 || ! (s0 <= t && t < s1))
                continue;

            int offset = offsetOf (t, window);
            if (controls.humanize > controlThreshold && (j & 1) != 0)
                offset += toIntTowardZero ((double) (controls.humanize * 0.75f) * sub * samplesPerBeat);
            if (controls.drift > controlThreshold)
            {
                const float r = RenderHashes::unitOf (RenderHashes::subHitDriftHash (i, P, C, (int) j)) - 0.5f;
                offset += toIntTowardZero ((double) (r * (controls.drift * 20.0f)) * window.sampleRate / 1000.0);
            }
            emitNote (subHits[j], offset, context);
        }
        return;
    }

    if (! (s0 <= S && S < s1))
        return;

    int offset = offsetOf (S, window);
    if (controls.humanize > controlThreshold && (P & 1) != 0)
        offset += toIntTowardZero ((double) (controls.humanize * 0.75f) * stepLength * samplesPerBeat);
    if (controls.drift > controlThreshold)
    {
        const float r = RenderHashes::unitOf (RenderHashes::singleHitDriftHash (i, P, C)) - 0.5f;
        offset += toIntTowardZero ((double) (r * (controls.drift * 30.0f)) * window.sampleRate / 1000.0);
    }
    emitNote (v, offset, context);
}

void StepRenderer::emitNote (int v, int offset, const StepContext& context)
{
    const auto& controls = *context.controls;
    const int i = context.instrument, P = context.step;

    if (controls.humanize > controlThreshold)
    {
        const float r = RenderHashes::unitOf (RenderHashes::velocityHumanizeHash (i, P)) - 0.5f;
        v = clampVelocity (v + (int) std::trunc (controls.humanize * 0.45f * r * (float) v));
    }

    if (controls.drift > controlThreshold)
    {
        const float r = RenderHashes::unitOf (RenderHashes::velocityDriftHash (i, P, context.cycle)) - 0.5f;
        v = clampVelocity (v - (int) std::trunc (controls.drift * (r * -30.0f)));
    }

    if ((i == 4 || i == 5) && v > 0)
        v = clampVelocity (juce::roundToInt ((float) v * 0.85f));

    appendEvents (context, v, std::clamp (offset, 0, context.window->numSamples - 1));
}

void StepRenderer::appendEvents (const StepContext& context, int velocity, int offset)
{
    const auto& row = *context.row;
    for (int k = 0; k < row.numNotes; ++k)
        events.push_back ({ context.instrument, clampNote (row.notes[k], context.controls->octaveOffset), velocity, offset, row.channel });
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

void StepRenderer::writeNoteEvents (juce::MidiBuffer& midi)
{
    std::sort (events.begin(), events.end(), eventOrderLess);

    for (size_t first = 0; first < events.size();)
    {
        // Merge the run of equal sample, channel and note into its first event.
        auto merged = events[first];
        size_t next = first + 1;
        for (; next < events.size() && ! eventOrderLess (merged, events[next]); ++next)
        {
            if (events[next].velocity > merged.velocity)
            {
                merged.velocity = events[next].velocity;
                merged.instrument = events[next].instrument;
            }
        }
        first = next;

        const auto sounding = std::find_if (pendingNoteOffs.begin(), pendingNoteOffs.end(),
                                            [&] (const PendingNoteOff& p) { return p.channel == merged.channel && p.note == merged.note; });
        if (sounding != pendingNoteOffs.end())
        {
            midi.addEvent (juce::MidiMessage::noteOff (midiChannelOf (sounding->channel), sounding->note & 0x7f), merged.sampleOffset);
            pendingNoteOffs.erase (sounding);
        }

        if (merged.velocity != 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (midiChannelOf (merged.channel), merged.note & 0x7f,
                                                      (juce::uint8) std::min (merged.velocity, 127)),
                           merged.sampleOffset);
            pendingNoteOffs.push_back ({ merged.instrument, merged.note, merged.channel });
        }
    }

    events.clear();
}

void StepRenderer::flushPendingNoteOffs (juce::MidiBuffer& midi, int sampleOffset)
{
    for (const auto& entry : pendingNoteOffs)
        midi.addEvent (juce::MidiMessage::noteOff (midiChannelOf (entry.channel), entry.note & 0x7f), sampleOffset);
    pendingNoteOffs.clear();
}
} // namespace Dravo
