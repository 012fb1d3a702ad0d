/*
 * Renders one row of the active section into export events, builds a MIDI clip from them and
 * writes it to a file in `folder` named after the section and row.
 */
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/exchange/MidiClipExport.h"

juce::File DravoAudioProcessor::exportMidiFile (const juce::File& folder, int row, bool heldGates)
{
    // A row outside allClipRows to numInstrumentRows - 1, an empty target or a failed write all
    // return an empty File.
    if (row < Dravo::allClipRows || row >= Dravo::numInstrumentRows)
        return {};

    const auto sectionName = liveModel.getActiveSectionDisplayName();
    const auto target = Dravo::midiClipFileInFolder (folder, Dravo::midiClipFileName (sectionName, row));
    if (target == juce::File())
        return {};

    Dravo::ExportEvents events;
    const int clipLength = Dravo::renderActiveSectionForExport (liveModel, row, events);
    const auto clip = Dravo::buildMidiClip (events, clipLength, heldGates);
    return Dravo::writeMidiClipFile (clip, target) ? target : juce::File();
}
