#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ChainNameOverlay;
class ConfirmationOverlay;
class DravoAudioProcessor;
class PresetSelectOverlay;

// The window's side of the pattern browser and the user patterns: opening the browser for a
// target, renaming and deleting a user pattern from the browser's menu through the name and
// confirmation dialogs, and saving a chain slot's pattern as a user pattern. The window owns the
// browser and the dialogs (either dialog may be missing) and answers through the hooks: a choice is
// applied by the window itself, since it records the undo step and refreshes its views. Message
// thread only.
class PatternBrowserFlows
{
public:
    struct Hooks
    {
        std::function<void (int libraryIndex, int target)> applyChoice; // the browser has hidden itself
        std::function<void (const juce::String& status, juce::Colour colour)> showStatus; // for 2000 ms
        std::function<int()> currentPatternIndex; // the pattern in use, for the browser's highlight
        std::function<void()> clearHovers; // the song row's and the section strip's
        std::function<void()> commitLiveEdits;
    };

    PatternBrowserFlows (DravoAudioProcessor& processor, PresetSelectOverlay& browser, ChainNameOverlay* nameDialog,
                         ConfirmationOverlay* confirmation, Hooks hooks);

    // Opens the browser over the canvas; a selection below 0 other than the Init entry (-2) means
    // the pattern in use. The user patterns are read again first when another instance changed
    // them (the recent list is then cleared: its indices may name other patterns).
    void openBrowser (int target, int selection, const juce::String& title);

    // The name dialog for saving the active chain's slot as a user pattern: the entry as it is
    // when the dialog opens, after pending grid edits.
    void saveSlotPattern (int slot);

    // The browser's user-pattern menu, remembering where the browser was opened for.
    void renameUserPattern (int libraryIndex, int target, const juce::String& title);
    void deleteUserPattern (int libraryIndex, int target, const juce::String& title);

private:
    void showStatus (const juce::String& status, juce::Colour colour) const;

    DravoAudioProcessor& processor;
    PresetSelectOverlay& browser;
    ChainNameOverlay* nameDialog;
    ConfirmationOverlay* confirmation;
    Hooks hooks;
};
