// The "MIDI Kits" overlay in the window: built on the processor's kit services, opened by the kit
// button, and answered by refreshing the window's kit text and row headers when a kit changes.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "kit_editor/KitQuestionOnOverlay.h"
#include "kit_editor/ProcessorKitBackend.h"

void DravoAudioProcessorEditor::wireKitEditor()
{
    KitBackendWindowHooks hooks;
    // The confirmation dialog is built after the kit editor: it is looked up when a question comes.
    hooks.showMessageBox = [this] (juce::MessageBoxOptions options, KitEditorBackend::MessageBoxResult onResult) {
        askOnConfirmationOverlay (confirmationOverlay.get(), options, std::move (onResult));
    };
    // The pattern undo snapshots hold the previous kit's notes.
    hooks.afterKitActivated = [this] { resetUndoHistory(); };

    kitEditor = std::make_unique<DeviceProfileOverlay> (makeProcessorKitBackend (dravo, std::move (hooks)));
    addChildComponent (*kitEditor);

    kitEditor->onKitChanged = [this] {
        updateKitButtonText();
        for (auto* row : instrumentRows)
        {
            row->refresh();
            row->repaint();
        }
        drumGrid.repaint();
    };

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
