#pragma once

#include "engine/song/SectionKnobs.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

// The host's knob moves as the audio thread played them, per section, until the song holds them.
// A move belongs to the section "Section" chose for the block it arrived in (with a choice in the
// same block, the chosen one), from that block on: an offline render that comes back to the
// section plays it though the message thread never ran. The message thread takes the moves into
// the song as host moves; once the song the audio thread plays holds a taken move, the audio
// thread forgets it. Each move names its section by identity, beside its index in the song of a
// revision: a song changed meanwhile (an assistant's, with sections added or moved) takes the move
// into that section wherever it now stands, never into a neighbour. Fixed size, lock-free: the
// audio thread never allocates.
class HeldKnobMoves
{
public:
    static constexpr int maxSections = 32;
    static constexpr size_t numKnobs = SongMode::numSectionKnobs;

    // --- Audio thread ------------------------------------------------------------------------
    // A move of the knob (in the section's units) while the section (of that identity) plays a song
    // of songRevision. A section beyond the table is not held (the message thread's follower
    // stores it).
    bool hold (int section, std::uint64_t sectionId, size_t knob, float value, juce::uint64 songRevision);
    // The value the section plays with, when a move of it is held.
    bool find (int section, std::uint64_t sectionId, size_t knob, float& value) const;
    // Forgets the moves a song of this revision holds (taken, and stored by its revision or
    // dropped).
    void forgetStored (juce::uint64 songRevision);
    // Forgets a move of the knob held for the section, wherever it stood: a song handed over set
    // the knob to the section's own value since, and the host heard of it.
    void forget (std::uint64_t sectionId, size_t knob);

    // --- Any thread ----------------------------------------------------------------------------
    bool hasUntaken() const;

    // --- Message thread ------------------------------------------------------------------------
    struct Move
    {
        int section;
        std::uint64_t sectionId;
        size_t knob;
        float value;
        juce::uint64 songRevision; // of the song the move played in
        juce::uint64 stamp;
    };
    // The moves not taken yet, oldest section first.
    std::vector<Move> untakenMoves() const;
    // The moves stored into the song of `songRevision` (or dropped: 0), which the audio thread
    // then forgets once it plays that song.
    void markTaken (const std::vector<Move>& moves, juce::uint64 songRevision);

private:
    struct Entry
    {
        std::atomic<juce::uint64> stamp { 0 }; // 0: nothing held
        std::atomic<float> value { 0.0f };
        std::atomic<std::uint64_t> sectionId { 0 };
        std::atomic<juce::uint64> songRevision { 0 };
        std::atomic<juce::uint64> takenStamp { 0 };
        std::atomic<juce::uint64> storedRevision { 0 };
    };
    Entry& at (int section, size_t knob) { return entries[(size_t) section * numKnobs + knob]; }
    const Entry& at (int section, size_t knob) const { return entries[(size_t) section * numKnobs + knob]; }

    std::array<Entry, (size_t) maxSections * numKnobs> entries;
    juce::uint64 lastStamp = 0; // audio thread
    int held = 0; // audio thread: entries with a stamp
};
