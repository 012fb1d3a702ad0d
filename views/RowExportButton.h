#pragma once

#include "kit/midi_files/FileDragController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class DravoAudioProcessor;

// Hands one instrument row (or all six) of the active section to the user's host as a Standard
// MIDI File, written by the processor's clip export into a fresh folder of the kit's exports
// folder: a left drag drags the file out of the window, the right button opens "Copy" (the
// clipboard) and "Save to Disk" (handed to the window). Alt asks for held gates. Each gesture
// writes a new file; nothing is kept between gestures.
//
// Message thread only. The menu and the clipboard answer later; both hold a safe pointer and do
// nothing once the button is gone.
class RowExportButton : public juce::DrawableButton
{
public:
    // Any row outside 0..5 exports all rows. An empty dragPerformer selects the kit's native drag.
    RowExportButton (DravoAudioProcessor& processor, int row, std::function<void (const juce::String&)> onHoverText,
                     zavrok::FileDragController::Performer dragPerformer = {});

    // "Status: ..." texts of what a copy or drag did.
    std::function<void (const juce::String&)> onStatus;
    // "Save to Disk": the exported file and the label for the save dialog.
    std::function<void (const juce::File&, const juce::String&)> onSaveRequested;

    // A new file in a new exports folder; an empty File when either could not be made.
    juce::File makeMidiFile (bool held);

    // "All rows", or the row's name and " row"; " / Held gates" appended for held notes.
    juce::String getSaveLabel (bool held) const;
    bool exportsAllRows() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    static constexpr int copyItemId = 1;
    static constexpr int saveItemId = 2;
    static const char* const tooltipText;

private:
    void handleMenuResult (int itemId, bool held);
    void reportStatus (const juce::String& message);

    DravoAudioProcessor& processor;
    const int row;
    std::function<void (const juce::String&)> onHoverText;
    zavrok::FileDragController dragController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowExportButton)
};
