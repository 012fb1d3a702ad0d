#pragma once

#include <juce_core/juce_core.h>

namespace Dravo
{
// Writes the state element into the host's block exactly as juce::AudioProcessor::copyXmlToBinary
// does (magic number, length, one-line XML with JUCE's escaping, a terminating zero), in one pass
// into memory the calling thread keeps between saves, then copied into the block at once. JUCE
// writes and escapes each character through a stream that grows as it goes, which for a song of
// two megabytes took longer than everything else a save does.
void writeHostStateBlock (const juce::XmlElement& root, juce::MemoryBlock& destination);
} // namespace Dravo
