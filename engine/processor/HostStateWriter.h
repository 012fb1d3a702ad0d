#pragma once

#include "kit/platform/JsonWriting.h"

#include <juce_core/juce_core.h>

#include <functional>

#include <vector>

namespace Dravo
{
// Writes the state element into the host's block exactly as juce::AudioProcessor::copyXmlToBinary
// does (magic number, length, one-line XML with JUCE's escaping, a terminating zero), in one pass
// into memory the calling thread keeps between saves, then copied into the block at once. JUCE
// writes and escapes each character through a stream that grows as it goes, which for a song of
// two megabytes took longer than everything else a save does.
//
// An attribute named in jsonAttributes is written as the JSON text of its value instead of its own
// text (which may be empty: it only holds the attribute's place), exactly as
// juce::JSON::toString (value, false, maximumDecimalPlaces) would give it, escaped as it is
// written. A song of megabytes then never exists as a text of its own, which cost fresh memory,
// twice, on every save.
//
// A value given by writeValue instead is handed to the writer piece by piece and written as the
// same text its tree would give, with no tree built: a song's tree cost more to build and free
// than its writing.
struct JsonAttribute
{
    const juce::XmlElement* element = nullptr;
    juce::String name;
    juce::var value;
    int maximumDecimalPlaces = 15;
    std::function<void (zavrok::JsonEvents&)> writeValue;
};

// What the attributes hold may be freed on the thread that makes memory ready (below).
void writeHostStateBlock (const juce::XmlElement& root, juce::MemoryBlock& destination, std::vector<JsonAttribute> jsonAttributes = {});

// Memory for the next large block is made ready on a thread of its own after each save of one,
// and on a load of one (a save often follows): its pages touched there, so that the save, which
// hands the host its memory for good, does not wait for fresh pages one at a time, which costs
// more than the writing. Any thread; nothing for a block below 256 KB or above 32 MB.
void prepareHostStateMemory (size_t blockBytes);

// How large a block the ready memory now holds, 0 for none.
size_t readyHostStateMemory();
} // namespace Dravo
