#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <optional>
#include <string>

namespace zavrok
{
// The answers of the last requests, by requestId, in the order they were made, so that a repeated
// request is answered with the very same bytes instead of running again. Kept as the text of the
// response file: an answer carrying a large project is megabytes, and what the cache holds is then
// known to the byte. At most `capacity` answers and `byteCapacity` bytes of them, the oldest
// dropped first; the newest is kept whatever its size, so that an answer whose write failed is
// written again, not run again. Message thread only.
class McpResponseCache
{
public:
    static constexpr size_t capacity = 256;
    static constexpr size_t byteCapacity = 4 * 1024 * 1024;

    // Keeps the response text unless the id already has an answer; drops the oldest beyond the
    // bounds.
    void add (const juce::String& requestId, const char* text, size_t numBytes);

    // The text kept for the id (oldest first, exact match), or null. Valid until the next add.
    const std::string* find (const juce::String& requestId) const;

    size_t size() const { return entries.size(); }
    size_t bytes() const { return totalBytes; }

private:
    struct CachedResponse
    {
        juce::String requestId;
        std::string text;
    };

    std::deque<CachedResponse> entries;
    size_t totalBytes = 0;
};
} // namespace zavrok
