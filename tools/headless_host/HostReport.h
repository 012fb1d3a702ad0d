#pragma once

#include "HeadlessPluginHost.h"
#include "HostCommandLine.h"
#include "KitDrumNames.h"

// The lines dravo-host prints, one fact per line, "key=value" fields separated by single spaces.
// Texts that may hold spaces (names, paths, parameter texts) are in double quotes. The format is
// described at the top of main.cpp; scripts and tests read it, so change it only with them.
class HostReport
{
public:
    // plugin, bus, midi, program, parameter and bypass lines. Message thread.
    static juce::StringArray describePlugin (HeadlessPluginHost& host);

    static juce::String describeTransport (const HostRunOptions& options);

    // The event, then where it falls on the host's transport (bar and beat, both from 1) and, for
    // a note, the drum the kit plays with it when it has one.
    static juce::String describeEvent (const HostedMidiEvent& event, const HostRunOptions& options, const KitDrumNames& drums);
    static juce::String describeSummary (const HeadlessPluginHost& host);

    // Numbers without trailing zeros: 48000, 0.01, 2.
    static juce::String formatNumber (double value);

private:
    static juce::String describeMessage (const HostedMidiEvent& event);
    static juce::String describePosition (juce::int64 samplePosition, const HostRunOptions& options);
    static juce::String describeParameter (const HostedParameterInfo& parameter);
    static juce::String describeBus (const char* direction, int index, const HostedBus& bus);
};
