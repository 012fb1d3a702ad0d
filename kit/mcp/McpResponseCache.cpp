/*
 * Keeps response text by request id in arrival order and evicts from the front; find scans every
 * entry, so a repeated add keeps the first answer for that id and does not refresh it.
 */
#include "kit/mcp/McpResponseCache.h"

namespace zavrok
{
void McpResponseCache::add (const juce::String& requestId, const char* text, size_t numBytes)
{
    if (find (requestId) != nullptr)
        return;

    entries.push_back ({ requestId, std::string (text, numBytes) });
    totalBytes += numBytes;
    // Byte eviction stops at one entry, so a single answer larger than byteCapacity is still kept.
    while (entries.size() > capacity || (totalBytes > byteCapacity && entries.size() > 1))
    {
        totalBytes -= entries.front().text.size();
        entries.pop_front();
    }
}

const std::string* McpResponseCache::find (const juce::String& requestId) const
{
    for (const auto& entry : entries)
        if (entry.requestId == requestId)
            return &entry.text;
    return nullptr;
}
} // namespace zavrok
