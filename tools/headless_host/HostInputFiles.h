#pragma once

#include "engine/processor/HostStateBlock.h"

#include <juce_core/juce_core.h>

// The song and state files dravo-host hands to the plug-in. Each is read and checked with the
// engine's own readers before the plug-in is even loaded: a file the plug-in would refuse (and
// then silently play nothing) stops the run with the engine's reason instead. Sizes are checked
// before a byte is read. Message thread.
namespace HostInputFiles
{
// A song reaches the plug-in inside a state block, so the state's limit bounds it.
inline constexpr juce::int64 maxSongFileBytes = (juce::int64) Dravo::maxHostStateBytes;

// A host's state holds the plug-in's block as base64 text (4 characters for 3 bytes) in a small
// XML frame with the controller's state.
inline constexpr juce::int64 maxStateFileBytes = (juce::int64) Dravo::maxHostStateBytes / 3 * 4 + 1024 * 1024;

// The host's state (HostedStateForm) that hands the song, sections JSON ({"sections": [...]}), to
// the plug-in. Fails with the reason when the file cannot be read or the plug-in would refuse it.
juce::Result readSong (const juce::File& file, juce::MemoryBlock& hostState);

// The host's state for a state file: one saved with --state-out, or the plug-in's own block
// ("DravoState" in JUCE's binary XML form). Fails with the reason when the plug-in would refuse it.
// A state the plug-in takes but reads only in part (its song does not read, so the plug-in falls
// back to a song of one section) adds a warning.
juce::Result readState (const juce::File& file, juce::MemoryBlock& hostState, juce::StringArray& warnings);
} // namespace HostInputFiles
