#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// The bridge's file work below the per-user folder: owner-only folders, atomic JSON files and
// capped request reads. Every error text is empty on success. Message thread of the owning
// bridge; several bridges may share the root folder.
class McpBridgeFiles
{
public:
    static constexpr size_t presenceByteLimit = 4194304;
    static constexpr size_t responseByteLimit = 8388608;
    static constexpr size_t requestByteLimit = 4194304;

    // Creates the folder and its missing parents with mode 0700 and gives it the owner's write
    // bit. A folder that is a symbolic link, or a path that is a file, fails; links above it (a
    // synced ~/.config/ZAVROK) are followed.
    static juce::String prepareBridgeFolder (const juce::File& folder);

    // The text of JSON output: "MCP JSON output exceeds the N MB limit" when the UTF-8 size is
    // above the limit (exactly the limit passes), else empty.
    static juce::String checkOutputSize (const juce::String& text, size_t byteLimit);
    static juce::String checkOutputSize (size_t numBytes, size_t byteLimit);

    // Writes the JSON text (already in its multi-line form with "\r\n" line ends) to the target
    // through a temporary file in the same folder that is flushed and renamed over it, so that a
    // reader sees the old file or the whole new one. The file is mode 0600.
    static juce::String writeJsonTextAtomically (const juce::File& target, const juce::String& text, size_t byteLimit);
    static juce::String writeJsonTextAtomically (const juce::File& target, const char* text, size_t numBytes, size_t byteLimit);

    enum class ReadOutcome
    {
        ok,
        vanished, // gone or not a plain file: nothing to answer now
        empty,
        tooLarge, // more than requestByteLimit bytes
        failed // the system refused the read: try again on a later tick
    };

    // Reads a request file through one descriptor, at most requestByteLimit + 1 bytes, refusing
    // symbolic links; a leading byte-order mark is skipped, invalid UTF-8 becomes U+FFFD.
    static ReadOutcome readRequestText (const juce::File& file, juce::String& text);

private:
    static juce::String prepareOutputFolder (const juce::File& folder);
};
} // namespace zavrok
