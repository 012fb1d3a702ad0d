#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reads the program names a hosted VST3 publishes through IUnitInfo.
//
// JUCE's VST3 host fills AudioPluginInstance::getNumPrograms() only from a program list that belongs
// to a program-change parameter, and JUCE's VST3 wrapper publishes that parameter only for plug-ins
// with more than one program. A plug-in with one program therefore shows none through JUCE, although
// its program list names it. This is the only file that uses the VST3 SDK's interfaces directly.
class Vst3ProgramList
{
public:
    // Message thread. Empty when the instance is no VST3 or publishes no program list.
    static juce::StringArray readProgramNames (juce::AudioPluginInstance& instance);
};
