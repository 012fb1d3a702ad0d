#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
enum class NewFileMode
{
    ownerOnly, // 0600: files below the per-user folder
    likeTheUsers // what a new file gets under the user's umask; a replaced file keeps its mode
};

enum class Durability
{
    flushedToDisk, // the content is on disk before the rename: it survives a crash of the machine
    // For files that live only while other processes pick them up (the MCP bridge's answers and
    // presence): a reader still sees the old file or the whole new one, and waits for no disk.
    transient
};

// The temporary file's name: hidden, short and of one length whatever the target's name, so that
// every name the file system takes (255 bytes) can be replaced; ".tmp", never ".json", so that
// loaders that list "*.json" never see it.
inline constexpr const char* stagedTemporaryPrefix = ".zavrok-";
inline constexpr const char* stagedTemporarySuffix = ".tmp";
inline constexpr int stagedTemporaryRandomDigits = 16;

// A fresh temporary name: the prefix, random lower-case hexadecimal digits and the suffix.
juce::String newStagedTemporaryName();

// True for a name of that form, and for the form earlier versions wrote (".<target's name>.<32
// hexadecimal digits>.tmp"): what a writer that was killed may have left behind.
bool isStagedTemporaryName (const juce::String& fileName);

// A replacement for a file, written beside it and renamed over it only when committed, so that a
// reader sees either the old file or the whole new one. The temporary file lives in the target's
// folder. Whatever fails, the target is left as it was and the temporary file is removed; an
// uncommitted replacement removes it on destruction. One thread at a time.
class StagedFileReplacement
{
public:
    // Creates the temporary file. Fails (see getStatus) when the folder is missing, or the target
    // is a symbolic link or anything but a plain file.
    explicit StagedFileReplacement (const juce::File& target, NewFileMode mode = NewFileMode::ownerOnly,
                                    Durability durability = Durability::flushedToDisk);
    ~StagedFileReplacement();

    // The whole content, written (and flushed to disk unless transient). Once.
    juce::Result write (const void* data, size_t numBytes);

    // Renames the written temporary file over the target.
    juce::Result commit();

    juce::Result getStatus() const { return status; }
    const juce::File& getTemporaryFile() const { return temporary; }

private:
    void discard();

    juce::File target, temporary;
    int descriptor = -1;
    bool flush = true;
    bool written = false;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (StagedFileReplacement)
};

// Stages, writes and commits in one step. The target's folder must exist.
juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes, NewFileMode mode = NewFileMode::ownerOnly,
                                    Durability durability = Durability::flushedToDisk);

inline juce::Result replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace zavrok::platform
