#pragma once

#include "kit_editor/KitEditorBackend.h"

class DravoAudioProcessor;

// What the window adds to the processor's services when it fills the kit editor's record.
struct KitBackendWindowHooks
{
    // The window's in-window question (askOnConfirmationOverlay); empty leaves the slot empty,
    // so the kit editor falls back to the framework's alert window.
    std::function<void (juce::MessageBoxOptions, KitEditorBackend::MessageBoxResult)> showMessageBox;
    // Runs after a kit was activated: the window forgets its pattern undo history, whose
    // snapshots hold notes of the previous kit.
    std::function<void()> afterKitActivated;
};

// The kit editor's record filled with closures over the processor. Every closure captures the
// processor by reference: the processor outlives the window, and the window outlives the kit
// editor that holds the record. Message thread.
KitEditorBackend makeProcessorKitBackend (DravoAudioProcessor& processor, KitBackendWindowHooks hooks = {});

// The processor services behind the record's slots, one function each where the slot does more
// than forward.
namespace ProcessorKitServices
{
juce::Result deleteKit (DravoAudioProcessor& processor, const juce::String& id, const juce::String& expectedRevision,
                        bool& changedElsewhere);
juce::Result activateKit (DravoAudioProcessor& processor, const juce::String& id);
bool auditionNote (DravoAudioProcessor& processor, int note, int channel);
bool startAuditionNote (DravoAudioProcessor& processor, int note, int channel);
void stopAuditionNote (DravoAudioProcessor& processor);
void setPreviewNote (DravoAudioProcessor& processor, int row, int note, int channel);
Dravo::HostMidiNoteActivity::Snapshot hostMidiActivity (DravoAudioProcessor& processor);
} // namespace ProcessorKitServices
