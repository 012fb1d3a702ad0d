#pragma once

namespace juce
{
class AudioProcessorEditor;
}
class DravoAudioProcessor;

// The processor's window, which createEditor hands to the host. The window library defines it
// (editor/EditorWindowFactory.cpp); programs that run the engine without a window (the engine and
// kit tests, the fuzzers) link engine/processor/NoEditorWindow.cpp, which makes none. Message
// thread.
juce::AudioProcessorEditor* createEditorWindow (DravoAudioProcessor& processor);
