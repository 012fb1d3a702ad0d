// The undo history and the window's keyboard shortcuts.
// Provisional bodies: the full rules land with the undo work.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"

bool DravoAudioProcessorEditor::undoStatesEqual (const EditorUndoState&, const EditorUndoState&) { return false; }

DravoAudioProcessorEditor::EditorUndoState DravoAudioProcessorEditor::captureUndoState() const
{
    EditorUndoState state;
    state.project = dravo.liveModel.getSectionedProject();
    state.project.normalise();
    state.livePattern = dravo.liveModel.getLivePattern();
    return state;
}

void DravoAudioProcessorEditor::pushUndoState() {}

void DravoAudioProcessorEditor::resetUndoHistory()
{
    undoStack.clear();
    redoStack.clear();
    undoPresent = captureUndoState();
    hasUndoPresent = true;
}

void DravoAudioProcessorEditor::applyUndoState (const EditorUndoState&) {}

void DravoAudioProcessorEditor::removeUndoTopIfEqual (const EditorUndoState& state)
{
    if (!undoStack.empty() && undoStatesEqual (undoStack.back(), state))
        undoStack.pop_back();
}

void DravoAudioProcessorEditor::undo() {}

void DravoAudioProcessorEditor::redo() {}

bool DravoAudioProcessorEditor::keyPressed (const juce::KeyPress&) { return false; }
