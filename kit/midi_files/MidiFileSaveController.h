#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace zavrok
{
// Saves one MIDI clip where the user chooses: a save dialog, a question before an existing file
// is replaced, and a write beside the target that replaces it only when complete. The dialogs
// sit behind a Backend so that the flow runs against any dialog implementation. One flow at a
// time; message thread only; results arrive on the message thread, never for a parent that is gone.
class MidiFileSaveController
{
public:
    enum Status
    {
        saved = 0,
        cancelled = 1,
        failed = 2
    };

    struct Result
    {
        Status status = cancelled;
        juce::File file; // the destination; empty when none was chosen
        juce::String message; // why it failed; empty otherwise
    };

    using Chooser = std::function<void (juce::Component& parent, const juce::File& initialFile, const juce::String& title,
                                        std::function<void (juce::File)> onChosen)>;

    struct Backend
    {
        // Shows a save dialog; onChosen gets the chosen file, or an empty one when cancelled.
        Chooser chooser;
        // Asks whether the existing file may be replaced.
        std::function<void (juce::Component& parent, const juce::File& file, std::function<void (bool)> onAnswer)> confirmReplace;
        // Closes whatever dialog this backend has open.
        std::function<void()> dismissDialogs;
        // Used instead of chooser when set, with the caller's title.
        Chooser customChooser;
        // When set, failures come here instead of ending the flow; retry continues with a file.
        std::function<void (const Result& failure, std::function<void (juce::File)> retry)> showError;
        // The dialog's start folder.
        std::function<juce::File()> initialDirectory;
        // Told after each successful write, before the result.
        std::function<void (const juce::File& file)> onFileWritten;
    };

    // What a custom chooser may style its dialog with: a title (the label when empty) and the
    // caller's eleven ARGB colours. Built from a plain title where no colours are wanted.
    struct DialogStyle
    {
        DialogStyle() = default;
        DialogStyle (const juce::String& dialogTitle) : title (dialogTitle) {}
        DialogStyle (const char* dialogTitle) : title (dialogTitle) {}

        juce::String title;
        std::array<juce::uint32, 11> colours {};
    };

    // Keeps the backend when it has a chooser (or custom chooser), confirmReplace and
    // dismissDialogs; otherwise the whole of it is replaced by the native dialogs.
    explicit MidiFileSaveController (Backend backend = {});
    ~MidiFileSaveController();

    // Starts a flow and returns at once; a flow still open is abandoned without a result.
    // label names the content in texts ("Pattern"); the native dialog is titled
    // "Save <label> MIDI", while style reaches only a custom chooser.
    void save (juce::Component& parent, juce::MemoryBlock bytes, const juce::String& suggestedName, const juce::String& label,
               const DialogStyle& style, std::function<void (Result)> onComplete);

    // Ends the current flow silently: dialogs dismissed, completion dropped, bytes released.
    void cancel();

    static juce::String describeResult (const Result& result, const juce::String& label);

    // The native dialogs: juce::FileChooser and a "Replace MIDI file?" alert window.
    static Backend defaultBackend();

private:
    class State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MidiFileSaveController)
};
} // namespace zavrok
