#pragma once

#include "engine/song/SongModel.h"

namespace SongMode
{
// An assistant's change (an MCP set_json, a transaction's commit, the bridge's undo) replaces the
// live song, but the musician's own unwritten edits are not written by it: the song before the
// first unwritten edit (what Revert returns to) and the window's undo steps take the assistant's
// change too, so that Revert and undo take back only what the musician did.
//
// before and after: the song as the assistant read it and as it left it (normalised, in the form
// the exchange gives: whole percents, no routing). What the change altered is put into `into`:
// the playback mode; per section its name, repeats, speed, humanize, drift, chaos and chain (entry
// by entry where the chain kept its length); sections it removed go, sections it added come in
// after the section they follow. Everything the change left alone keeps what `into` holds.
// Sections are paired by their ids (the change's were given the ids of the sections read that
// they stand for, adoptSectionIds); songs without ids in common pair the change's sections with
// the ones read by place when their count stayed, else by the run of equal sections at both ends,
// and those of `into` with the ones read by place when their count is the same, else by name at
// both ends. `into`'s active section stays the one it was (when it went, the one now in its
// place). Gives for each section `into` had its index now, or -1 for one the change removed.
std::vector<int> carryAssistantChange (const SectionedProject& before, const SectionedProject& after, SectionedProject& into);
} // namespace SongMode
