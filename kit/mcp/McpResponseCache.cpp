#include "kit/mcp/McpResponseCache.h"

namespace zavrok
{
void McpResponseCache::add (const juce::String& requestId, const juce::var& response)
{
    if (find (requestId).has_value())
        return;

    entries.push_back ({ requestId, response });
    while (entries.size() > capacity)
        entries.pop_front();
}

std::optional<juce::var> McpResponseCache::find (const juce::String& requestId) const
{
    for (const auto& entry : entries)
        if (entry.requestId == requestId)
            return entry.response;
    return std::nullopt;
}
} // namespace zavrok
