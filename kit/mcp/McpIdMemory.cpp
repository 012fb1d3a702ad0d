/*
 * Keeps a bounded, ordered record of seen identifiers: remember appends new ones and drops the
 * oldest past capacity, while contains scans linearly.
 */
#include "kit/mcp/McpIdMemory.h"

#include <algorithm>

namespace zavrok
{
void McpIdMemory::remember (const juce::String& id)
{
    if (id.isEmpty() || contains (id))
        return;

    ids.push_back (id);
    while (ids.size() > capacity)
        ids.pop_front();
}

bool McpIdMemory::contains (const juce::String& id) const
{
    return std::any_of (ids.begin(), ids.end(), [&] (const juce::String& known) { return known == id; });
}
} // namespace zavrok
