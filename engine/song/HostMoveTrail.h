#pragma once

#include "engine/song/SongModel.h"

#include <array>
#include <optional>
#include <vector>

namespace SongMode
{
// What a host's moves (no edits: "Section", the mode, the section knobs) have let the song hold
// since its last edit, so that a project an assistant read before some of them, or one the MCP
// bridge kept from before them, can take them in as the musician's undo steps do (carryHostMove).
// Between two edits the host never adds, removes or reorders a section: the trail keeps, for each
// section by its place, every value each knob has held since the edit, and every active section
// and mode. Knobs are compared in the exchange's whole percents. Message thread.
class HostMoveTrail
{
public:
    // A move from `before` to `after` (normalised). `editCount` counts the song's edits; a trail
    // kept under another count belongs to an older song and starts again from `before`.
    void add (const SectionedProject& before, const SectionedProject& after, juce::uint64 editCount);

    // Carries into `into` what the moves of this trail did, where `into` still holds a value the
    // song held during it: that value was read (or kept) before a move and is no change of its
    // own. Sections of `into` are paired with the song's by identity (pairSectionsByIdentity).
    //
    // activeAsRead: `into` is an assistant's candidate, whose activeSectionIndex is a number it
    // read: a number the song's active section had during the trail (the one it has now when
    // there was no move) means "the section that plays": it becomes that section's place in
    // `into`, or, when `into` has no such section, the place it read, clamped into `into`'s
    // sections. Otherwise `into` is a project kept by the bridge: its active section, when it is
    // one the host had chosen during the trail, becomes the one chosen now.
    //
    // `live` is the song now (normalised); does nothing to the knobs and the mode when the trail
    // belongs to another edit count. Says whether `into` changed.
    //
    // settledCandidate: `into` is an assistant's candidate the bridge kept since its settle (a
    // transaction's, at its commit): what it holds as the song held it then takes the song's
    // value now, what it holds otherwise stays.
    bool carryInto (const SectionedProject& live, SectionedProject& into, bool activeAsRead, juce::uint64 editCount,
                    bool settledCandidate = false) const;

    // The song as it stood when an assistant's candidate was settled after a move.
    void noteSettled (const SectionedProject& song, juce::uint64 editCount);

    // The song as an assistant just read it (get_json). A candidate is then taken to stem from
    // the read it agrees with most: what it holds as that read showed it is read, not chosen, and
    // takes the song's value now; whatever else it holds is the assistant's own choice, also a
    // value the song held before the host moved. Without a read since the edit, every value the
    // trail saw counts as read.
    void noteRead (const SectionedProject& song, juce::uint64 editCount);

    // Whether moves since the edit counted `editCount` are in the trail.
    bool holdsMovesSince (juce::uint64 editCount) const { return belongsTo (editCount) && anyMove; }

private:
    // Per knob, the stored values (Section::storedKnobs) it has held.
    using Knobs = std::array<std::vector<int>, numSectionKnobs>;
    // What a read showed of what the host moves: the mode, the active place, and each section's
    // stored knobs, by the song's places.
    using KnobValues = std::array<int, numSectionKnobs>;
    struct Read
    {
        int mode = 0, active = 0;
        std::vector<KnobValues> knobs;
        bool operator== (const Read& other) const { return mode == other.mode && active == other.active && knobs == other.knobs; }
    };
    static Read readOf (const SectionedProject& song);
    // The read `into` agrees with most (the latest among equals), or none without reads.
    const Read* closestRead (const SectionedProject& into, const std::vector<int>& partners) const;

    bool belongsTo (juce::uint64 editCount) const { return started && count == editCount; }
    void startFrom (const SectionedProject& song, juce::uint64 editCount);
    void take (const SectionedProject& song);

    // Distinct reads kept since the edit; an assistant polling a song the host keeps moving adds
    // one per state it saw, at most this many (the oldest go first).
    static constexpr size_t maxReads = 64;

    bool started = false, anyMove = false;
    juce::uint64 count = 0;
    std::vector<int> modes, actives;
    std::vector<Knobs> sections; // by the song's places, which no host move changes
    std::vector<Read> reads;
    std::optional<Read> settled;
    juce::uint64 settledCount = 0;
};
} // namespace SongMode
