// The "MIDI Kits" overlay in the window: built on the processor's kit services, opened by the kit
// button, and answered by refreshing the window's kit text and row headers when a kit changes.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "kit_editor/KitQuestionOnOverlay.h"
#include "kit_editor/ProcessorKitBackend.h"
#include "views/EditorPalette.h"

void DravoAudioProcessorEditor::wireKitEditor()
{
    KitBackendWindowHooks hooks;
    // The confirmation dialog is built after the kit editor: it is looked up when a question comes.
    hooks.showMessageBox = [this] (juce::MessageBoxOptions options, KitEditorBackend::MessageBoxResult onResult) {
        askOnConfirmationOverlay (confirmationOverlay.get(), options, std::move (onResult));
    };
    // The pattern undo snapshots hold the previous kit's notes.
    hooks.afterKitActivated = [this] { dropUndoHistoryForKitSwitch(); };

    kitEditor = std::make_unique<DeviceProfileOverlay> (makeProcessorKitBackend (dravo, std::move (hooks)));
    addChildComponent (*kitEditor);

    kitEditor->onKitChanged = [this] { followKitChange(); };

    kitButton.onClick = [this] {
        if (kitEditor == nullptr)
            return;
        kitEditor->setBounds (0, 0, canvasWidth, canvasHeight);
        kitEditor->toFront (false);
        kitEditor->open();
        // The browser's search field took the focus when it could; otherwise the overlay holds it,
        // so that its keys reach it.
        if (! kitEditor->hasKeyboardFocus (true))
            kitEditor->grabKeyboardFocus();
    };
}

// A kit switch releases the sounds the row headers stored in the song's patterns and resets the
// live layers: the song row takes the chain again, since its own copy is what the next edit writes
// back into the song; a selected pattern that names notes of its own (a song's JSON may) keeps
// playing them, so the headers take them again; and the undo steps, which hold the previous kit's
// choices, are dropped (also after a switch through the MCP kit tools, which the window only
// learns of here).
void DravoAudioProcessorEditor::followKitChange()
{
    updateKitButtonText();
    auto& model = dravo.liveModel;
    const auto chain = model.getActiveSectionPatterns();
    if (songRow != nullptr && ! (chain == songRow->chain))
        songRow->setChain (chain);

    if (const int slot = readSelectedChainSlot(); slot >= 0 && slot < (int) chain.patterns.size())
        if (const auto& selected = chain.patterns[(size_t) slot]; ! selected.noteLayers.empty() || ! selected.noteMappings.empty())
            model.setNoteLayersFromPattern (selected);

    if (const auto kitId = model.getActiveProfileId(); kitId != followedKitId)
    {
        followedKitId = kitId;
        dropUndoHistoryForKitSwitch();
    }
    for (auto* row : instrumentRows)
    {
        row->refresh();
        row->repaint();
    }
    drumGrid.repaint();
}

// The user hears of lost undo steps: Ctrl+Z after a kit switch does nothing.
void DravoAudioProcessorEditor::dropUndoHistoryForKitSwitch()
{
    const bool dropped = ! undoStack.empty() || ! redoStack.empty();
    resetUndoHistory();
    if (dropped)
        showTransientStatus ("Status: Kit changed - undo history cleared", EditorPalette::teal);
}
