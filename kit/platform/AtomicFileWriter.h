#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// Writes the bytes to a new temporary file beside the target (mode 0600, a name that never
// ends in ".json", so loaders that list "*.json" never see it), flushes it to disk, then renames
// it over the target. A reader sees either the old file or the new one, never a half-written
// one. The target's folder must exist. On failure the target is untouched and the temporary
// file is removed.
juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes);

inline juce::Result replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace zavrok::platform
