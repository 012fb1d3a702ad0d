#pragma once

#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <vector>

namespace Dravo
{
// One instrument row as the transport hands it to the renderer. The pointers stay valid and
// unchanged for the whole pass (the caller holds the model's lock).
struct RenderRow
{
    const InstrumentRow* row = nullptr; // null when the pattern has no such row
    const int* notes = nullptr;
    int numNotes = 0;
    int channel = 1; // as the output profile gives it; clamped only when written
};

using RenderRows = std::array<RenderRow, numInstrumentRows>;

// One block on the speed-scaled time line. Sample offsets count from scaledStart. The steps
// rendered are those in [windowStart(), windowEnd()): the whole block unless fromBeat and toBeat
// narrow it, as they do when a block is split where the chain slot changes, or when a block
// starts where the previous block's window ended.
struct RenderWindow
{
    double scaledStart = 0.0; // host position in quarter notes times the speed factor
    double scaledTempo = 120.0;
    int numSamples = 0;
    double sampleRate = 44100.0;
    double fromBeat = std::numeric_limits<double>::quiet_NaN();
    double toBeat = std::numeric_limits<double>::quiet_NaN();

    double scaledEnd() const { return scaledStart + scaledTempo * numSamples / (60.0 * sampleRate); }
    double windowStart() const { return std::isnan (fromBeat) ? scaledStart : fromBeat; }
    double windowEnd() const { return std::isnan (toBeat) ? scaledEnd() : toBeat; }
    double samplesPerBeat() const { return sampleRate * 60.0 / scaledTempo; }
};

struct RenderControls
{
    float humanize = 0.0f;
    float drift = 0.0f;
    float chaos = 0.0f;
    int muteMask = 0; // bit i set: row i is muted
    int octaveOffset = 0;
};

// Turns pattern rows into MIDI notes for one block. Audio thread only. A note sounds until the
// same note and channel is struck again, a later step of its row fails its chance, its row is
// muted or remapped, or the caller flushes; the renderer remembers the sounding notes between
// blocks. After prepare() a steady block allocates nothing.
class StepRenderer
{
public:
    struct NoteEvent
    {
        int32_t instrument;
        int32_t note;
        int32_t velocity; // 0 for a silent event
        int32_t sampleOffset;
        int32_t channel;
    };

    struct PendingNoteOff
    {
        int32_t instrument;
        int32_t note;
        int32_t channel;
    };

    // Reserves the event and sounding-note lists. Called before playback starts.
    void prepare();

    // Forgets the sounding notes without sending note-offs.
    void reset();

    // Appends the candidate notes of the window to the block's event list.
    void renderRows (const RenderRows& rows, const RenderWindow& window, const RenderControls& controls);

    // Ends at sample 0 every sounding note whose row is muted or no longer maps to it.
    void endUnmappedNotes (const RenderRows& rows, const RenderControls& controls, juce::MidiBuffer& midi);

    // Sorts and merges the block's events, writes them and empties the event list.
    void writeNoteEvents (juce::MidiBuffer& midi);

    // Ends every sounding note at the sample (a position jump, a host loop's wrap inside the
    // block, or a stopped transport).
    void flushPendingNoteOffs (juce::MidiBuffer& midi, int sampleOffset = 0);

    static bool eventOrderLess (const NoteEvent& a, const NoteEvent& b);

    const std::vector<NoteEvent>& getEvents() const { return events; }
    const std::vector<PendingNoteOff>& getPendingNoteOffs() const { return pendingNoteOffs; }

    // Beyond this many steps in one window the tempo is not a musical one; nothing is rendered.
    static constexpr int64_t maxStepsPerWindow = 1 << 16;

private:
    struct StepContext
    {
        int instrument;
        int step; // P
        int32_t cycle; // C
        const RenderRow* row;
        const RenderWindow* window;
        const RenderControls* controls;
    };

    void renderStep (int64_t globalStep, const StepContext& context);
    void emitNote (int velocity, int offset, const StepContext& context);
    void appendEvents (const StepContext& context, int velocity, int offset);
    int offsetOf (double stepTime, const RenderWindow& window) const;

    std::vector<NoteEvent> events;
    std::vector<PendingNoteOff> pendingNoteOffs;
};
} // namespace Dravo
