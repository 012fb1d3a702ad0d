#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// The same text as juce::JSON::toString, written through a buffer that each thread keeps between
// calls. A song of a megabyte or more is then written into memory already in use instead of
// a stream that grows (and touches fresh pages) step by step, which costs more than the writing.
juce::String jsonText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces);
} // namespace zavrok
