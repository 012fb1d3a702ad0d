#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The one way the plug-in moves a parameter the host holds (the knobs, the fill, the mutes,
// "Section"): as a user's move reaches the host, one begun, performed and ended edit. A value that
// already stands there (the same step of a stepped parameter, the same snapped value of a ranged
// one) is no move: the host hears nothing, so it records no automation and no undo step of its own.
// Any thread but the audio thread; the message thread everywhere but a state load. The host hears
// the move on a thread it expects (see HostThread.h): as an edit from its own thread, or, while a
// VST3 window is closed on Linux, through the next process() call.
namespace HostParameterMove
{
// True when the parameter moved.
bool toNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue);

// The value in the parameter's own units, snapped to its range. True when it moved; false also when
// the tree has no parameter of that id.
bool toPlain (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue);

// Whether the two normalised values mean the same setting of the parameter.
bool isSameSetting (const juce::AudioProcessorParameter& parameter, float a, float b);
} // namespace HostParameterMove
