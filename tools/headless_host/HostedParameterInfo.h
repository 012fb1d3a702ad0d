#pragma once

#include <juce_core/juce_core.h>

// A parameter of the hosted plug-in as the host sees it through VST3.
//
// VST3 publishes a numeric id, a name, a step count and a normalised default, but neither the
// plug-in's own string id nor the range of real values. JUCE plug-ins derive the numeric id from the
// string id (HeadlessPluginHost::vst3IdForParameterId), so the host names a parameter by its string
// id when the caller told it the candidates. Real values come from the plug-in's own texts: the
// text at normalised 0 and 1 gives the range when both are numbers; otherwise a stepped parameter
// counts its steps from 0 (a switch 0 and 1, a list of n choices 0 to n - 1) and any other
// parameter has the range 0..1.
struct HostedParameterInfo
{
    juce::String id; // the plug-in's string id when known, else the VST3 id in decimal
    juce::uint32 vst3Id = 0;
    juce::String name;
    juce::String label; // units

    double minimum = 0.0;
    double maximum = 1.0;
    double step = 0.0; // 0 when the VST3 publishes no step count (a continuous parameter)
    bool isDiscrete = false;
    bool isAutomatable = false;

    float defaultNormalised = 0.0f;
    double defaultValue = 0.0;
    juce::String defaultText;

    float currentNormalised = 0.0f;
    double currentValue = 0.0;
    juce::String currentText;

    juce::StringArray stepTexts; // a stepped parameter's text at each step, in order; empty otherwise
};
