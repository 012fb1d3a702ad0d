// How a pattern gets into the grid and into the song: slot loads, the pattern browser's choices.
// Provisional bodies: the full rules land with the pattern-selection work.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"

void DravoAudioProcessorEditor::loadSlotPattern (int slot, bool, bool, bool resetHistory, bool)
{
    Dravo::PatternData pattern;
    if (!dravo.liveModel.getActiveSectionPattern (slot, pattern))
        return;

    const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
    dravo.liveModel.loadPattern (pattern);
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedPatternIndex = -1;
        dravo.selectedChainSlot = slot;
        dravo.selectedSectionName = dravo.liveModel.getSectionName (dravo.liveModel.getActiveSectionIndex());
    }
    if (songRow != nullptr)
        songRow->setSelectedSlot (slot);
    syncFillModeButton();
    drumGrid.repaint();
    if (resetHistory)
        resetUndoHistory();
}

void DravoAudioProcessorEditor::selectSlot (int slot)
{
    commitLiveEdits();
    loadSlotPattern (slot, true, false, true, false);
}

void DravoAudioProcessorEditor::applySectionKnobs (const SongMode::Section&) {}
void DravoAudioProcessorEditor::openPatternBrowser (int, int, const juce::String&) {}
void DravoAudioProcessorEditor::applyBrowserChoice (int, int) {}
bool DravoAudioProcessorEditor::placePatternInChain (const Dravo::PatternData&, int) { return false; }
bool DravoAudioProcessorEditor::replaceSlotPattern (const Dravo::PatternData&, int, int) { return false; }
bool DravoAudioProcessorEditor::replaceChainWithPattern (const Dravo::PatternData&, int) { return false; }
bool DravoAudioProcessorEditor::setSectionToSinglePattern (int, const Dravo::PatternData&, int) { return false; }
void DravoAudioProcessorEditor::startEmptySong() {}
int DravoAudioProcessorEditor::getCurrentPatternIndex() const { return -1; }
int DravoAudioProcessorEditor::getSectionPatternIndex (int) const { return -1; }
void DravoAudioProcessorEditor::renameActiveSection (const juce::String&) {}
void DravoAudioProcessorEditor::finishJsonApply() {}
