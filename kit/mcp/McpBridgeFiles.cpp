/*
 * Implements the bridge's disk helpers on the platform layer. Folder preparation refuses a
 * symbolic link at the folder itself, creates missing folders owner-only, checks that the result
 * is a real directory and gives it the owner's write bit. The JSON writer runs its checks in a
 * fixed order (target not a link, parent folder ready, size within the limit) before any byte is
 * written, then replaces the target atomically. Request reads map the platform's capped read onto
 * the bridge's own outcomes and decode the bytes as UTF-8 once a byte-order mark is dropped.
 */
#include "kit/mcp/McpBridgeFiles.h"

#include "kit/mcp/McpJsonWriter.h"

#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/UserDataFolder.h"
#include "kit/platform/Utf8Text.h"

namespace zavrok
{
namespace
{
// A folder counts only when it is a directory and not itself a symbolic link, even a link that
// leads to a directory.
bool isRealDirectory (const juce::File& folder) { return folder.isDirectory() && ! platform::isSymbolicLink (folder); }

juce::Result createOwnerOnly (const juce::File& folder)
{
    return platform::createOwnerOnlyFolders (platform::userApplicationDataFolder(), folder);
}
} // namespace

juce::String McpBridgeFiles::prepareBridgeFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // The link test comes before creating, so a link at the folder's own path is refused before
    // anything is made; the directory test after creating rejects a path that is a plain file.
    if (platform::isSymbolicLink (folder))
        return "MCP bridge path is not a real directory: " + path;

    // The path is appended only when the platform's message does not already name it.
    if (auto created = createOwnerOnly (folder); created.failed())
        return "Could not create MCP bridge folder: " + created.getErrorMessage()
            + (created.getErrorMessage().contains (path) ? "" : " (making " + path + ")");

    if (! isRealDirectory (folder))
        return "MCP bridge path is not a real directory: " + path;

    if (! platform::makeWritableByOwner (folder))
        return "Could not make MCP bridge folder writable: " + path;

    return {};
}

juce::String McpBridgeFiles::prepareOutputFolder (const juce::File& folder)
{
    // Here a link is not refused at once: creation is skipped for it, and the real-directory test
    // below then rejects it.
    if (! platform::isSymbolicLink (folder))
        if (auto created = createOwnerOnly (folder); created.failed())
            return "Could not create MCP output folder: " + created.getErrorMessage()
                + (created.getErrorMessage().contains (folder.getFullPathName()) ? "" : " (making " + folder.getFullPathName() + ")");

    if (! isRealDirectory (folder))
        return "MCP output folder is not a real directory: " + folder.getFullPathName();

    if (! platform::makeWritableByOwner (folder))
        return "Could not make MCP bridge folder writable: " + folder.getFullPathName();

    return {};
}

juce::String McpBridgeFiles::checkOutputSize (const juce::String& text, size_t byteLimit)
{
    return checkOutputSize (McpJsonWriter::byteCount (text), byteLimit);
}

juce::String McpBridgeFiles::checkOutputSize (size_t numBytes, size_t byteLimit)
{
    if (numBytes <= byteLimit)
        return {};
    // The limit is shown in whole 1048576-byte units, rounded down: an 8388608-byte limit reads "8
    // MB".
    return "MCP JSON output exceeds the " + juce::String ((juce::int64) (byteLimit / 1048576)) + " MB limit";
}

juce::String McpBridgeFiles::writeJsonTextAtomically (const juce::File& target, const juce::String& text, size_t byteLimit)
{
    // Counts the UTF-8 bytes once and passes the matching raw UTF-8 buffer, so the size checked is
    // the size written.
    return writeJsonTextAtomically (target, text.toRawUTF8(), McpJsonWriter::byteCount (text), byteLimit);
}

juce::String McpBridgeFiles::writeJsonTextAtomically (const juce::File& target, const char* text, size_t numBytes, size_t byteLimit)
{
    if (platform::isSymbolicLink (target))
        return "MCP output path cannot be a symbolic link: " + target.getFullPathName();

    if (auto error = prepareOutputFolder (target.getParentDirectory()); error.isNotEmpty())
        return error;

    // Checked after the parent folder is prepared, so an oversized output still leaves the folder
    // in place.
    if (auto error = checkOutputSize (numBytes, byteLimit); error.isNotEmpty())
        return error;

    // Answers and presence are read within moments and are worth nothing after a crash: no
    // request waits for the disk.
    using platform::Durability, platform::NewFileMode;
    if (platform::replaceFileAtomically (target, text, numBytes, NewFileMode::ownerOnly, Durability::transient).failed())
        return "Could not publish MCP JSON file: " + target.getFullPathName();

    if (! platform::makeWritableByOwner (target))
        return "Could not make MCP bridge file writable: " + target.getFullPathName();

    return {};
}

McpBridgeFiles::ReadOutcome McpBridgeFiles::readRequestText (const juce::File& file, juce::String& text)
{
    // Cleared first, so every outcome but ok leaves the text empty.
    text = {};
    juce::MemoryBlock bytes;
    switch (platform::readFileCapped (file, requestByteLimit, bytes, true))
    {
    case platform::ReadOutcome::missing:
        return ReadOutcome::vanished;
    case platform::ReadOutcome::tooLarge:
        return ReadOutcome::tooLarge;
    case platform::ReadOutcome::failed:
        return ReadOutcome::failed;
    case platform::ReadOutcome::ok:
        break;
    }

    // A request written with a byte-order mark is read as the same request without it.
    const auto content = platform::withoutByteOrderMark (bytes.getData(), bytes.getSize());
    // A file holding only a byte-order mark counts as empty, the same as a zero-byte file.
    if (content.size == 0)
        return ReadOutcome::empty;

    text = utf8ToString (content.data, content.size);
    return ReadOutcome::ok;
}
} // namespace zavrok
