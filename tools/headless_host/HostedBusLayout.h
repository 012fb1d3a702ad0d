#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One audio bus as the VST3 publishes it.
struct HostedBus
{
    juce::String name;
    int numChannels = 0;
    juce::String channelSetName; // "Stereo", "Mono", ... as JUCE describes the layout
    bool isEnabled = false;
};

// The audio buses of the hosted plug-in and its MIDI ports.
struct HostedBusLayout
{
    std::vector<HostedBus> inputs;
    std::vector<HostedBus> outputs;
    bool acceptsMidi = false;
    bool producesMidi = false;
};
