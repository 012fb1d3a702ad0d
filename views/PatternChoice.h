#pragma once

#include "engine/pattern/PatternData.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

class DravoAudioProcessor;
class SessionModel;

// Puts a pattern chosen in the pattern browser where the browser was opened for, as one change of
// the song, so that the audio thread never plays a half-made chain and picks the new one up at its
// next block. The window commits its pending edits before, takes the project baseline just before
// the change (beforeChange), and after a change loads the returned slot into the grid and records
// the undo step. Message thread.
namespace PatternChoice
{
// Browser targets; a target of 0 or more replaces that slot of the active chain.
inline constexpr int placeInChain = -1; // fill the selected slot when its pattern is empty, else append
inline constexpr int replaceChain = -3; // the active chain becomes the one pattern
inline constexpr int pendingSection = -4; // the given section's chain becomes the one pattern, and it becomes active

// Library index of the browser's "Init / Empty" entry.
inline constexpr int initEntry = -2;

struct Result
{
    bool applied = false;
    bool startedEmptySong = false; // "Init / Empty" chosen to add a pattern: the song became "Section 1" with the Init pattern
    int section = -1; // the active section afterwards
    int slot = -1; // the chain slot that holds the chosen pattern
    juce::String status; // a refusal for the status line, else empty
};

// The pattern a browser index names: the library's pattern, the Init pattern for initEntry;
// nothing for any other index.
std::optional<Dravo::PatternData> chosenPattern (const SessionModel& model, int libraryIndex);

// Changes the live model's song for the choice in one write (of the active chain alone when the
// choice stays in it); sets the processor's selection (the slot, the section's name, the library
// index or -1), puts a library pattern first in the recent list, and sets the playhead slot to -1
// so the audio thread reloads. `section` is the section a pendingSection target names;
// beforeChange, when set, runs once right before the write. Nothing changes and beforeChange does
// not run when the index names no pattern, the slot or section is gone, or the chain is full
// (status "Status: Section pattern limit reached").
Result apply (DravoAudioProcessor& processor, int libraryIndex, int target, int section = -1,
              const std::function<void()>& beforeChange = {});
} // namespace PatternChoice
