#pragma once

#include "engine/song/SongModel.h"

#include <functional>
#include <optional>
#include <vector>

namespace SongMode
{
// A host's parameter move is stored into the song as it plays (the playback mode "Section" chose,
// the knobs into the active section, the fill into the selected slot) but is no edit of the
// musician's: what it did to the song is carried into the songs kept beside it, the baseline that
// Revert returns to and the undo history's steps, so that none of them differs from the song by it.
//
// before and after: the song just before and just after the move (normalised). Where `into` still
// holds what the song held before, it takes what the move left; where it holds something else (a
// musician's own change not yet written, or another step of the history), it keeps it. Sections
// are matched by what they are (pairSectionsByIdentity), not by where they stand: `into` may have
// sections the song has not (or no longer) and others in another order. The move never adds or
// removes one. When the host chose another section, `into` follows where it had the section
// chosen before.
void carryHostMove (const SectionedProject& before, const SectionedProject& after, SectionedProject& into);

// For each section of `kept`, the section of `song` that is the same section (the one with its id),
// or -1. Songs that share no id (one read from outside and not given ids, or built by hand) and
// sections without an id are paired by what they hold, as adoptSectionIds pairs them.
std::vector<int> pairSectionsByIdentity (const SectionedProject& song, const SectionedProject& kept);

// Gives the sections of `to`, a song read from outside (an assistant's change, a saved baseline),
// the ids of the sections of `from` they stand for, found by what they hold: the one with its
// name, repeats and chain (whatever its knobs), else the only one of its name, else the only one
// of its chain, else, with as many sections in both, the one at its place. A section at its own
// place is preferred among equals. Every other section gets a new id.
void adoptSectionIds (const SectionedProject& from, SectionedProject& to);

// An assistant's change that inserts, removes or moves sections but leaves the active index as it
// read it means the section that plays to go on playing: in "loopSection" (read and sent), the
// index in `sent` of the section `read` has active, found by pairSectionsByIdentity, when it
// stands elsewhere now. Nothing when the change chose another index or mode, when the section is
// gone (the section now in its place plays, as when the window deletes it), or when it stayed.
std::optional<int> playingSectionAfterChange (const SectionedProject& read, const SectionedProject& sent);
} // namespace SongMode
