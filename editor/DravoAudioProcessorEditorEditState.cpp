// Project edit state: the baseline, Write and Revert, folding the grid and knobs into the song.
// Provisional bodies: the full rules land with the edit-state work.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"

void DravoAudioProcessorEditor::beginProjectEdit()
{
    if (!projectBaseline.has_value())
    {
        auto song = dravo.liveModel.getSectionedProject();
        song.normalise();
        projectBaseline = std::move (song);
    }
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.projectEdited = true;
    }
    mirrorBaselineToProcessor();
    refreshEditedIndicators();
}

void DravoAudioProcessorEditor::updateProjectEditedState() { refreshEditedIndicators(); }

void DravoAudioProcessorEditor::commitLiveEdits()
{
    bool edited = false;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        edited = dravo.projectEdited;
    }
    if (!edited)
        return;
    beginProjectEdit();
    storeLivePatternInChain();
    storeKnobsInActiveSection();
    updateProjectEditedState();
}

void DravoAudioProcessorEditor::storeKnobsInActiveSection() {}

void DravoAudioProcessorEditor::storeLivePatternInChain()
{
    if (songRow == nullptr)
        return;
    int slot = 0;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        slot = dravo.selectedChainSlot;
    }
    auto chain = dravo.liveModel.getActiveSectionPatterns();
    if (slot < 0 || slot >= (int) chain.patterns.size())
        return;
    chain.patterns[(size_t) slot] = dravo.liveModel.getLivePattern();
    dravo.liveModel.setActiveSectionPatterns (chain);
    songRow->setChain (chain);
    songRow->setSelectedSlot (slot);
    refreshSectionStrip();
    dravo.playheadSlot.store (-1);
}

int DravoAudioProcessorEditor::getSpeedIndex() const { return juce::jlimit (0, 4, juce::roundToInt (parameterValue ("speed", 2.0f))); }

void DravoAudioProcessorEditor::writeProjectChanges() { setProjectEdited (false, false); }

void DravoAudioProcessorEditor::revertProjectChanges() { setProjectEdited (false, true); }

void DravoAudioProcessorEditor::setProjectEdited (bool, bool resetHistory)
{
    projectBaseline.reset();
    slotBaselines.clear();
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.projectEdited = false;
    }
    mirrorBaselineToProcessor();
    refreshEditedIndicators();
    if (resetHistory)
        resetUndoHistory();
}

void DravoAudioProcessorEditor::mirrorBaselineToProcessor()
{
    const juce::ScopedLock stateLock (dravo.editorStateLock);
    dravo.dirtyProjectBaseline = projectBaseline;
}

void DravoAudioProcessorEditor::refreshEditedIndicators() {}

juce::String DravoAudioProcessorEditor::exportProjectJsonText() const { return juce::JSON::toString (dravo.exportPortableProject(), false, 15); }
