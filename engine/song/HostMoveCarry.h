#pragma once

#include "engine/song/SongModel.h"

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
// are matched by position; the move never adds or removes one. The active section is left alone.
void carryHostMove (const SectionedProject& before, const SectionedProject& after, SectionedProject& into);
} // namespace SongMode
