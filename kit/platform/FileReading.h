#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
enum class ReadOutcome
{
    ok,
    missing, // no such file, or not a plain file
    tooLarge, // more than maxBytes
    failed
};

// Reads a whole file through one descriptor, at most maxBytes + 1 bytes, so that a file that
// grows or is replaced meanwhile can neither be read half old and half new nor exceed the cap
// (juce::File::loadFileAsString sizes its read from a second look at the path). With
// refuseLinks a symbolic link counts as missing.
ReadOutcome readFileCapped (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes, bool refuseLinks = true);

// Reads a text file as readFileCapped does (the cap counts every byte of the file) and decodes
// it as juce::File::loadFileAsString would for UTF-8: one leading byte-order mark is skipped.
// What follows goes through utf8ToString, so invalid sequences become U+FFFD and a zero byte
// ends the text. The text is empty unless the outcome is ok.
ReadOutcome readTextFileCapped (const juce::File& file, size_t maxBytes, juce::String& text, bool refuseLinks = true);

// The text of a file's bytes as readTextFileCapped decodes them.
juce::String textOfFileBytes (const juce::MemoryBlock& bytes);

// The bytes of a text file after its leading UTF-8 byte-order mark, when it has one.
struct TextBytes
{
    const char* data;
    size_t size;
};
TextBytes withoutByteOrderMark (const void* bytes, size_t numBytes);
} // namespace zavrok::platform
