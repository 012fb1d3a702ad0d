#pragma once

#include <juce_core/juce_core.h>

#include <deque>

namespace zavrok
{
// The last 256 identifiers remembered, oldest dropped first; an empty or already remembered id is
// not added again. Exact, case-sensitive comparison. Message thread only.
class McpIdMemory
{
public:
    static constexpr size_t capacity = 256;

    void remember (const juce::String& id);
    bool contains (const juce::String& id) const;
    size_t size() const { return ids.size(); }

private:
    std::deque<juce::String> ids;
};
} // namespace zavrok
