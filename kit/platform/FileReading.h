#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
enum class ReadOutcome
{
    ok,
    missing,   // no such file, or not a plain file
    tooLarge,  // more than maxBytes
    failed
};

// Reads a whole file through one descriptor, at most maxBytes + 1 bytes, so that a file that
// grows or is replaced meanwhile can neither be read half old and half new nor exceed the cap
// (juce::File::loadFileAsString sizes its read from a second look at the path). With
// refuseLinks a symbolic link counts as missing.
ReadOutcome readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes, bool refuseLinks = true);
} // namespace zavrok::platform
