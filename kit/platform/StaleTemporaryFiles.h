#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// Removes what killed writers left below `folder`: the atomic writer's temporary files
// (isStagedTemporaryName) that are regular files owned by this user and last changed before
// `cutoff`. Nothing else is touched: no other name, no link (and no folder behind one), no file of
// another user. Subfolders are searched to a small depth and the walk stops after a bounded
// number of entries, so that a huge or hostile tree cannot hold up the caller. `folder` itself
// must be a real folder, not a link. Returns the number of files removed. Any thread.
int removeStaleTemporaryFiles (const juce::File& folder, juce::Time cutoff);

// Once per process: removes stale temporary files older than an hour from the per-user
// "ZAVROK" folder and from the MIDI exports folder in the per-user temporary folder.
void removeOurStaleTemporaryFilesOnce();
} // namespace zavrok::platform
