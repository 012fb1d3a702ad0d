#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <optional>

namespace zavrok
{
// The answers of the last 256 requests, by requestId, in the order they were made, so that a
// repeated request is answered with the very same response instead of running again. The bridge
// never changes a response once made, so an entry shares it (and the projects in it, which may be
// megabytes) instead of copying it. Message thread only.
class McpResponseCache
{
public:
    static constexpr size_t capacity = 256;

    // Keeps the response unless the id already has an answer; drops the oldest beyond capacity.
    void add (const juce::String& requestId, const juce::var& response);

    // The answer kept for the id (oldest first, exact match), or none.
    std::optional<juce::var> find (const juce::String& requestId) const;

    size_t size() const { return entries.size(); }

private:
    struct CachedResponse
    {
        juce::String requestId;
        juce::var response;
    };

    std::deque<CachedResponse> entries;
};
} // namespace zavrok
