#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zavrok
{
// Hands an exported file to other programs through the clipboard, and makes the private folders
// that exported files live in. Message thread only.
//
// Where Windows would take a file-drop list, X11's clipboard, as JUCE serves it, carries text
// only: here the clipboard gets the file's percent-encoded file:// URI as text, which file
// managers and hosts accept when pasted, and the result's step says so.
class FileClipboard
{
public:
    struct Result
    {
        bool ok = false;
        juce::String step; // "validation", or the clipboard stage that produced the result
        juce::String message; // empty on success
    };

    static constexpr const char* validationStep = "validation";
    static constexpr const char* publishStep = "X11 clipboard text (file URI)";

    // A new folder for one export: <per-user temporary folder>/"Zavrok MIDI Exports"/<legal
    // form of name>/<new UUID, 32 lower-case hex digits>, every level owner-only. An empty File
    // when any level cannot be made, is a link, belongs to someone else, or when name gives no
    // usable folder name.
    static juce::File createTemporaryExportFolder (const juce::String& name);

    // Validates and publishes the file, writes one log line and delivers the result later
    // through juce::MessageManager::callAsync, never from inside this call.
    static void copyFile (const juce::File& file, juce::Component* component, std::function<void (Result)> onComplete);

    // Puts the file's URI on the clipboard now and reads it back. `component` is unused here:
    // X11 selections belong to JUCE's message window.
    static Result publishFile (const juce::File& file, juce::Component* component);

    static juce::String describeResult (const Result& result, const juce::String& label);

private:
    static void complete (Result result, std::function<void (Result)> onComplete);
};
} // namespace zavrok
