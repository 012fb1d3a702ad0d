#pragma once

#include "engine/song/SongModel.h"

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
    bool carryInto (const SectionedProject& live, SectionedProject& into, bool activeAsRead, juce::uint64 editCount) const;

    // Whether moves since the edit counted `editCount` are in the trail.
    bool holdsMovesSince (juce::uint64 editCount) const { return started && count == editCount; }

private:
    struct Knobs
    {
        std::vector<int> speeds, humanizes, drifts, chaoses;
    };
    void startFrom (const SectionedProject& song, juce::uint64 editCount);
    void take (const SectionedProject& song);

    bool started = false;
    juce::uint64 count = 0;
    std::vector<int> modes, actives;
    std::vector<Knobs> sections; // by the song's places, which no host move changes
};
} // namespace SongMode
