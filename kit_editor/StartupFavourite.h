#pragma once

#include <juce_core/juce_core.h>

// The kit new plug-in instances start with, kept in "startup-kit.txt" of the profiles folder.
// Message thread.
struct StartupFavouriteOutcome
{
    juce::Result result = juce::Result::ok();
    // The favourite as the store reads it back after the write; empty means "gm_standard".
    juce::String storedId;
};

// Stores the id as the startup favourite (an empty id clears it: the file is written empty). Fails
// with "This kit is no longer available." for an id the profile store does not hold, and with
// "Could not save the startup favorite." when the folder or the file is a link or cannot be
// written. The file is replaced atomically and owner-only.
StartupFavouriteOutcome saveStartupFavourite (const juce::String& id);
