#pragma once

#include "HeadlessPluginHost.h"
#include "HostCommandLine.h"

// The lines dravo-host prints, one fact per line, "key=value" fields separated by single spaces.
// Texts that may hold spaces (names, paths, parameter texts) are in double quotes. The format is
// described at the top of main.cpp; scripts and tests read it, so change it only with them.
class HostReport
{
public:
    // plugin, bus, midi, program, parameter and bypass lines. Message thread.
    static juce::StringArray describePlugin (HeadlessPluginHost& host);

    static juce::String describeTransport (const HostRunOptions& options);
    static juce::String describeEvent (const HostedMidiEvent& event);
    static juce::String describeSummary (const HeadlessPluginHost& host);

    // Numbers without trailing zeros: 48000, 0.01, 2.
    static juce::String formatNumber (double value);

private:
    static juce::String describeParameter (const HostedParameterInfo& parameter);
    static juce::String describeBus (const char* direction, int index, const HostedBus& bus);
};
