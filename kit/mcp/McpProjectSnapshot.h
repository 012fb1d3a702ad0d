#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// A project as the bridge compares it: the canonical value, its canonical text, the SHA-256 of
// that text and the revision it had when taken (0 for a candidate). A snapshot never filled has
// a void project and an empty content revision.
struct McpProjectSnapshot
{
    juce::var project;
    juce::String json;
    juce::String contentRevision;
    juce::int64 revision = 0;

    bool isEmpty() const { return contentRevision.isEmpty(); }
};
} // namespace zavrok
