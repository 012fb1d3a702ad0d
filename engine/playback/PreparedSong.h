#pragma once

#include "engine/song/ChainPosition.h"
#include "engine/song/SectionKnobs.h"
#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Dravo
{
// Everything the audio thread needs to follow the song and play its chain slots: the sections'
// lengths, each slot's repeat count, its rows parsed from the step strings, the notes each row
// plays with the kit, note layers and channels of the moment it was prepared. Built by
// SessionModel::prepareSong on a thread that changes the song; immutable once handed over
// (PreparedSongExchange), so the audio thread reads it without a lock, and nothing it does there
// grows with the song or with a step string's length.
class PreparedSong
{
public:
    // The rows of one pattern as the renderer reads them.
    struct Rows
    {
        std::array<InstrumentRow, numInstrumentRows> rows;
        std::array<bool, numInstrumentRows> present {}; // the pattern has the row
        // Set once the rows are parsed, never shared with other rows: the renderer keeps what it
        // drew from rows by this number.
        std::uint64_t serial = 0;
    };

    // Per row, the notes played together, in the kit's choice order.
    using Notes = std::array<std::vector<int>, numInstrumentRows>;

    struct Slot
    {
        int repeatCount = 1; // 1..8
        std::shared_ptr<const Rows> rows;
        size_t notes = 0; // index into the song's note sets
    };

    // A section's stored knobs, within their ranges (SongMode::Section::knob).
    using Knobs = SongMode::SectionKnobValues;

    struct Section
    {
        double lengthInBeats = 4.0;
        std::vector<Slot> slots;
        Knobs knobs {};
        std::uint64_t id = 0; // SongMode::Section::id
    };

    // What depends on the song alone; songs prepared after a kit or note change share it.
    struct Chains
    {
        juce::uint64 songRevision = 0;
        // The revision at which the song's section list last changed (SessionModel).
        juce::uint64 sectionListRevision = 0;
        std::vector<Section> sections;
        // The distinct note layers and mappings of the song's patterns (patterns holding only
        // those two fields); Slot::notes indexes them and the song's note sets alike.
        std::vector<PatternData> noteSources;
    };

    struct SectionLocation
    {
        int section = -1;
        double start = 0.0; // host position at which that section's pass began
        double offset = 0.0; // position within the section
    };

    // --- Audio thread: no lock, no allocation ------------------------------------------------
    // As the live model counts them: at least 1.
    int getNumSections() const;
    int getActiveSectionIndex() const { return activeSectionIndex; }
    // 0 when the index is out of range.
    int getChainLength (int section) const;
    // 4 beats when the index is out of range.
    double getSectionLengthInBeats (int section) const;
    // Where a host position falls when the sections tile the time line from 0 and loop. False
    // without sections, for a position that is not finite or a song of no usable length.
    bool locateSectionAtBeat (double beat, SectionLocation& location) const;
    SongMode::ChainPosition getPatternAtBeat (int section, double beat) const;
    // Null when the section is out of range.
    const Knobs* findKnobs (int section) const;
    // The index of the section with this id, -1 when the song has none.
    int findSection (std::uint64_t id) const;
    // The id of the section at the index, 0 when out of range.
    std::uint64_t idOf (int section) const;
    // Null when the section or the slot is out of range.
    const Slot* findSlot (int section, int slot) const;
    const Notes& notesOf (const Slot& slot) const { return noteSets[slot.notes]; }
    int getChannel (int row) const { return channels[(size_t) row]; }

    // --- Filled by the preparation --------------------------------------------------------------
    std::shared_ptr<const Chains> chains;
    std::vector<Notes> noteSets; // one per note source of the chains
    std::array<int, numInstrumentRows> channels {};
    int activeSectionIndex = 0;
};
} // namespace Dravo
