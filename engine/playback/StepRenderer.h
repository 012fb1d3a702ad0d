#pragma once

#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternData.h"
#include "engine/song/SectionKnobs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>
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
    // Names rows whose steps never change (a prepared song's), so that their hits are drawn once
    // for every block they reach; 0 for rows that may change between blocks.
    uint64_t source = 0;
};

using RenderRows = std::array<RenderRow, numInstrumentRows>;

// One block on the speed-scaled time line. Sample offsets count from scaledStart. The steps
// rendered are those in [windowStart(), windowEnd()): the whole block unless fromBeat and toBeat
// narrow it, as they do when a block is split where the chain slot changes, or when a block
// starts where the previous block's window ended. Steps from aheadFrom on lie past the block's
// own end and are rendered ahead: of their hits only those that drift moves into this block play
// now; a later block renders them again as its own.
struct RenderWindow
{
    double scaledStart = 0.0; // host position in quarter notes times the speed factor
    double scaledTempo = 120.0;
    int numSamples = 0;
    double sampleRate = 44100.0;
    double fromBeat = std::numeric_limits<double>::quiet_NaN();
    double toBeat = std::numeric_limits<double>::quiet_NaN();
    double aheadFrom = std::numeric_limits<double>::quiet_NaN(); // none rendered ahead
    int firstSample = 0; // after a host loop's wrap inside the block, where the wrapped stretch starts

    double scaledEnd() const { return scaledStart + scaledTempo * numSamples / (60.0 * sampleRate); }
    double windowStart() const { return std::isnan (fromBeat) ? scaledStart : fromBeat; }
    double windowEnd() const { return std::isnan (toBeat) ? scaledEnd() : toBeat; }
    double samplesPerBeat() const { return sampleRate * 60.0 / scaledTempo; }
    bool isAhead (double time) const { return ! std::isnan (aheadFrom) && time >= aheadFrom; }
};

struct RenderControls
{
    // The section's knobs as the block plays them, in SongMode::sectionKnobs' order and units. The
    // renderer plays Humanize, Drift and Chaos; Speed is the clock's.
    SongMode::SectionKnobValues knobs = SongMode::defaultKnobValues();
    int muteMask = 0; // bit i set: row i is muted
    int octaveOffset = 0;
};

// Turns pattern rows into MIDI notes for one block. Audio thread only. A note sounds until the
// same note and channel is struck again, a later step of its row fails its chance, its row is
// muted or remapped, or the caller flushes; the renderer remembers the sounding notes between
// blocks. After prepare() a steady block allocates nothing.
//
// Swing and drift move a hit away from its step's time, and every hit plays at its moved time
// whatever the block size. Each step is rendered as its own by the one block whose window holds
// its time; a hit moved past that block's end is carried (fully rendered, with its notes,
// velocity and channel) to the block that holds it. Drift also moves hits earlier, so the caller
// renders the steps up to lookAheadSeconds past the block's end as well: a hit of theirs that
// lands in this block plays now and is remembered, so that the block owning the step does not
// play it again.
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

    // Reserves the event, carried-hit, played-ahead and sounding-note lists. Called before
    // playback starts.
    void prepare();

    // Forgets the sounding notes, the carried hits and those played ahead without sending
    // note-offs.
    void reset();

    // Starts a block of numSamples whose own steps begin at windowStart: the carried hits due in
    // it join its events, the rest wait on; a muted row's carried hits are dropped. A block that
    // does not continue the previous one (a speed change numbers the steps anew) forgets which
    // hits the previous block played ahead.
    void beginBlock (int numSamples, int muteMask, bool continuesPreviousBlock, double windowStart);
    // A speed change inside a block numbers the steps anew, as beginBlock does for one that does
    // not continue the previous block.
    void forgetPlayedAhead() noexcept { playedAhead.clear(); }

    // Appends the candidate notes of the window to the block's event list.
    void renderRows (const RenderRows& rows, const RenderWindow& window, const RenderControls& controls);

    // Ends at sample 0 every sounding note whose row is muted or no longer maps to it.
    void endUnmappedNotes (const RenderRows& rows, const RenderControls& controls, juce::MidiBuffer& midi);

    // Audio thread, at the start of every block before the renderer writes to it: the block may
    // hand the host at most this many events of the renderer's own. Note-offs are always written;
    // a note-on is written only while the block's events so far and a note-off for every note then
    // sounding stay within the room, so that no later block has to drop a note-off. The room is
    // the same whatever the block wrote before.
    void limitBlockOutput (int events) noexcept;

    // Sorts and merges the block's events, writes them and empties the event list. When the room
    // left holds fewer note-ons than the events strike, the earliest are written (at one sample,
    // by channel and note); a hit whose note-on is left out still ends its note's sounding.
    void writeNoteEvents (juce::MidiBuffer& midi);

    // Ends every sounding note at the sample and drops the carried hits (a position jump, a host
    // loop's wrap inside the block, or a stopped transport: the time line they were due on is
    // gone) and those played ahead.
    void flushPendingNoteOffs (juce::MidiBuffer& midi, int sampleOffset = 0);

    static bool eventOrderLess (const NoteEvent& a, const NoteEvent& b);

    const std::vector<NoteEvent>& getEvents() const { return events; }
    const std::vector<PendingNoteOff>& getPendingNoteOffs() const { return pendingNoteOffs; }
    size_t getNumCarriedEvents() const { return carried.size(); }

    // Beyond this many steps in one window the tempo is not a musical one; nothing is rendered.
    static constexpr int64_t maxStepsPerWindow = 1 << 16;

    // Timing drift moves a single hit up to 15 ms and a ratchet sub-hit up to 10 ms either way.
    static constexpr float singleHitDriftMs = 30.0f, subHitDriftMs = 20.0f;

    // How far past a block's end the caller renders the steps: as far as drift moves a hit
    // earlier, with room for a tempo that rises from one block to the next; nothing without drift.
    static double lookAheadSeconds (float drift);

    // Beyond this many carried events (a dense row of many notes and ratchets at an absurd tempo)
    // a hit moved past the block's end lands on the block's last sample; beyond this many hits
    // played ahead, a hit rendered ahead waits for the block that owns its step.
    static constexpr size_t carriedCapacity = 4096;
    static constexpr size_t playedAheadCapacity = 1024;

    // The most MIDI events a host takes from one block: JUCE 7's VST3 wrapper hands the host the
    // first 2,048 events of the block's buffer (incoming ones passed through among them) and drops
    // the rest, note-offs included; Steinberg's host checker allows no more.
    static constexpr int hostEventLimit = 2048;

    // One block (all its stretches, from beginBlock on) renders at most this many candidate note
    // events; hits beyond them (the later rows first) are not played and end their notes. The
    // note-ons written are far fewer: each costs two of hostEventLimit (itself and its note-off).
    static constexpr size_t eventCapacity = 8192;
    static constexpr size_t soundingCapacity = 16 * 128;

private:
    // A step's time on the scaled line, the sample it falls on (from the block's first) and
    // whether it lies past the block's own steps.
    struct StepPlace
    {
        double time;
        int64_t offset;
        bool ahead;
    };
    static StepPlace stepPlaceOf (int64_t globalStep, const RenderWindow& window, double samplesPerBeat);

    // One hit of a step as its row, the knobs and the sample rate make it, before a block places
    // it: its chance, chaos, velocity and drift are drawn once, whichever blocks it reaches.
    struct ComposedHit
    {
        int64_t step; // M
        double time; // unshifted
        double swingLength; // the length swing moves it by a share of; 0 when it does not swing
        int64_t drift; // samples
        int32_t velocity; // 0 for a silent end of the row's note
    };
    static constexpr size_t maxHitsPerStep = (size_t) maxSubHitsPerStep;

    // What a step's hits are made of besides its row; equal keys make equal hits for every step.
    // Every knob of the table is in it, those the hits are not made of (Speed) too, so that no knob
    // a step's hits come to depend on can be left out.
    struct ComposeKey
    {
        std::array<uint32_t, SongMode::numSectionKnobs> knobs {}; // their bits, in the table's order
        uint64_t sampleRate = 0; // its bits

        bool operator== (const ComposeKey& other) const { return knobs == other.knobs && sampleRate == other.sampleRate; }
    };

    // A row's hits from the window's start to the end of the steps composed (endStep), composed
    // in order as the steps come into reach, so that the blocks they reach (their own, and those
    // before that drift may move a hit into) place them without drawing them again.
    struct RowQueue
    {
        static constexpr size_t capacity = 128; // a power of two
        uint64_t source = 0; // RenderRow::source
        const InstrumentRow* row = nullptr;
        ComposeKey key;
        double from = 0.0; // no hit before it is queued
        int64_t endStep = 0;
        size_t head = 0, count = 0;
        std::array<ComposedHit, capacity> hits;

        const ComposedHit& at (size_t k) const { return hits[(head + k) & (capacity - 1)]; }
    };

    // Where a pass places the hits of one row.
    struct PlaceContext
    {
        const RenderRow* row;
        int instrument;
        const RenderWindow* window;
        const RenderControls* controls;
        double windowStart, windowEnd, samplesPerBeat;
    };

    // A hit of a step rendered ahead that already played: global step, row and unshifted time.
    struct PlayedAheadHit
    {
        int64_t globalStep;
        int instrument;
        double time;
    };

    static size_t composeStep (const InstrumentRow& row, int instrument, int64_t globalStep, const RenderControls& controls,
                               double sampleRate, ComposedHit* hits);
    static int composedVelocity (int velocity, int instrument, int step, int32_t cycle, const RenderControls& controls);
    // Brings the row's queue to the window's steps; false where they do not fit in it.
    bool fillQueue (RowQueue& queue, const RenderRow& row, const ComposeKey& key, int instrument, double windowStart, int64_t firstStep,
                    int64_t endStep, const RenderControls& controls, double sampleRate);
    // The row's steps in the window, drawn for this block alone.
    void renderRowAfresh (const PlaceContext& context, int64_t firstStep, int64_t endStep);
    void placeHit (const ComposedHit& hit, const PlaceContext& context);
    void appendEvents (const PlaceContext& context, int64_t globalStep, int velocity, int64_t offset, double time);
    bool tookPlayedAhead (int64_t globalStep, int instrument, double time, bool ownStep);
    // A hit a full block leaves out: a silent event ends its note there, once a block for each
    // channel and note, so that the note does not sound on past the hits left out.
    void endNoteLeftOut (NoteEvent event);
    static int64_t offsetOf (double time, double scaledStart, double samplesPerBeat);

    std::array<RowQueue, numInstrumentRows> queues;
    std::vector<NoteEvent> events;
    std::vector<NoteEvent> carried; // offsets count from the start of the next block
    std::vector<PlayedAheadHit> playedAhead;
    std::vector<PendingNoteOff> pendingNoteOffs;
    size_t blockEvents = 0; // rendered since beginBlock
    std::bitset<soundingCapacity> endedWhenFull; // by channel and note, since beginBlock
    bool anyEndedWhenFull = false;
    // What the block may still write, less a note-off for each sounding note; set by
    // limitBlockOutput, two less for each note-on written.
    int64_t outputRoom = std::numeric_limits<int32_t>::max();
};
} // namespace Dravo
