#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The one way the plug-in moves a parameter the host holds (the knobs, the fill, the mutes,
// "Section"): as a user's move reaches the host, one begun, performed and ended edit. A value that
// already stands there (the same step of a stepped parameter, the same snapped value of a ranged
// one) is no move: the host hears nothing, so it records no automation and no undo step of its own.
// Any thread but the audio thread; the message thread everywhere but a state load. The host hears
// the move on a thread it expects (see HostThread.h): as an edit from its own thread, or, while a
// VST3 window is closed on Linux, through the next process() call, and once more as an edit when
// the window is attached. From JUCE's own message thread the move runs on a short-lived thread of
// its own, so that the wrapper reports it through process(); where no thread can be started, the
// value is set at once and its listeners and the host hear of it from the next block.
namespace HostParameterMove
{
// True when the parameter moved.
bool toNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue);

// The parameter's value was set already, in one moment with what the audio thread reads beside
// it: the host hears of it as of any move.
void tellSet (juce::AudioProcessorParameter& parameter);

// The value in the parameter's own units, snapped to its range. True when it moved; false also when
// the tree has no parameter of that id.
bool toPlain (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue);

// Whether the two normalised values mean the same setting of the parameter.
bool isSameSetting (const juce::AudioProcessorParameter& parameter, float a, float b);

// Audio thread, at the start of each block: tells the listeners of the processor's parameters (the
// wrapper among them, which reports them from this very process() call) of the moves that could
// not start the thread of their own they run on from JUCE's message thread (the system's limit of
// processes or threads reached); their values were set when they were made. Allocates nothing and
// takes no lock but the parameters' own listener locks, as the wrapper's delivery of the host's
// automation does.
void reportMovesWithBlock (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters);

// The processor's parameters moved since the last call where a VST3 host hears them only through
// process() (JUCE's VST3 wrapper on Linux with no window attached), taken out: told once more when
// the window is. Any thread but the audio thread.
std::vector<juce::AudioProcessorParameter*>
takeMovesTheHostMissed (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters);

// The audio thread moved the parameter (to show what plays): a VST3 host on Linux heard of it only
// through process(), which JUCE 7's hosting and some DAWs do not read. Kept like the moves above,
// to be told as an edit without a gesture from the host's thread, but not counted below: it shows
// what the host chose or the window queued, no change of the host's project. Any thread but the
// audio thread.
void noteMovedByTheAudioThread (juce::AudioProcessorParameter& parameter);

// How many moves of the processor's parameters a VST3 host has heard of only through process(),
// all told. A DAW takes such a report for no change of its project. Any thread but the audio thread.
juce::uint64 countMovesTheHostMissed (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters);

// Forgets the processor's moves kept for later: it is going. Message thread, audio stopped.
void forgetMovesOf (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters);
} // namespace HostParameterMove
