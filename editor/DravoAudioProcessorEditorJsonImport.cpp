// The "{}" button and the JSON panel: the song shown as its sections JSON, and what the panel
// reads handed to the pattern-selection steps.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"

void DravoAudioProcessorEditor::wireJsonImport()
{
    songJsonOverlay->onProjectApplied = [this] (const SongMode::SectionedProject& project) { applyJsonProject (project); };
    songJsonOverlay->onChainApplied = [this] (const SongMode::SongChain& chain, const juce::String& name) { applyJsonChain (chain, name); };
    songJsonOverlay->onPatternApplied
        = [this] (const Dravo::PatternData& pattern, const juce::String& name) { applyJsonPattern (pattern, name); };
    jsonButton->onClick = [this] { showProjectJson(); };
}

void DravoAudioProcessorEditor::showProjectJson()
{
    if (songJsonOverlay == nullptr)
        return;

    // The model hands out a copy taken under its own lock.
    auto song = dravo.liveModel.getSectionedProject();
    song.normalise();
    // While a clicked tab waits its turn, the text names the section that plays, as get_json does.
    song.activeSectionIndex = dravo.sectionOfKnobs (song);

    songJsonOverlay->mode = 2;
    songJsonOverlay->setJsonText (song.toJson (false));
    songJsonOverlay->statusLabel.setText ({}, juce::dontSendNotification);
    songJsonOverlay->jsonEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (SongJsonOverlay::normalOutline));
    songJsonOverlay->setBounds (0, 0, canvasWidth, canvasHeight);
    songJsonOverlay->setVisible (true);
    songJsonOverlay->toFront (false);
    songJsonOverlay->repaint();
    songJsonOverlay->jsonEditor.grabKeyboardFocus();
}
