#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// Turns a relative path with "/" or "\" separators into a file below the per-user
// application-data folder; empty tokens are skipped, so doubled, leading and trailing separators
// change nothing. Meant for the kit's own constant paths, never for outside input. An empty
// juce::File when there is no per-user folder, so that nothing is written below "/". Any thread;
// touches nothing on disk.
juce::File appDataPath (const juce::String& relativePath);
} // namespace zavrok
