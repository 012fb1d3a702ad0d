#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// SHA-256 of the bytes as 64 lower-case hexadecimal digits, the same digest as juce::SHA256.
// Uses the processor's SHA instructions where it has them (about ten times JUCE's speed: the MCP
// bridge hashes projects of a megabyte and more), else JUCE's portable code. Any thread.
juce::String sha256Hex (const void* data, size_t numBytes);

// The portable digest alone, whatever the processor offers; for comparison.
juce::String sha256HexPortable (const void* data, size_t numBytes);
} // namespace zavrok::platform
