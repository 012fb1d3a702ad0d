// Linked by the programs that run the engine without its window: they never open one.
#include "engine/processor/EditorWindowFactory.h"

juce::AudioProcessorEditor* createEditorWindow (DravoAudioProcessor&) { return nullptr; }
