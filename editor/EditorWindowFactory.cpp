// The window the plug-in opens for its processor.
#include "engine/processor/EditorWindowFactory.h"

#include "editor/DravoAudioProcessorEditor.h"

juce::AudioProcessorEditor* createEditorWindow (DravoAudioProcessor& processor) { return new DravoAudioProcessorEditor (processor); }
