#pragma once

#include "engine/pattern/DrumTables.h"
#include "engine/song/SectionKnobs.h"

#include <iterator>

// Ids of the host parameters. Hosts store automation under these ids, so they never change.
namespace Dravo::ParameterIds
{
// The section knobs' ids are their rows' in SongMode::sectionKnobs; named here for the code that
// moves one knob in particular.
inline constexpr const char* speed = SongMode::sectionKnobs[SongMode::speedKnob].id;
inline constexpr const char* humanize = SongMode::sectionKnobs[SongMode::humanizeKnob].id;
inline constexpr const char* drift = SongMode::sectionKnobs[SongMode::driftKnob].id;
inline constexpr const char* chaos = SongMode::sectionKnobs[SongMode::chaosKnob].id;
inline constexpr const char* fillMode = "fillMode";
inline constexpr const char* muteBD = "muteBD";
inline constexpr const char* muteSN = "muteSN";
inline constexpr const char* muteD1 = "muteD1";
inline constexpr const char* muteD2 = "muteD2";
inline constexpr const char* muteCH = "muteCH";
inline constexpr const char* muteOH = "muteOH";

// The "Section" parameter; it lives in the processor's own parameter tree, not in "DravoAPVTS".
inline constexpr const char* activeChainSlot = "activeChainSlot";

// The row mutes in row order (bit i of the mute mask belongs to mutes[i]).
inline constexpr const char* mutes[] = { muteBD, muteSN, muteD1, muteD2, muteCH, muteOH };
static_assert (std::size (mutes) == numInstrumentRows, "a mute for each row");
} // namespace Dravo::ParameterIds
