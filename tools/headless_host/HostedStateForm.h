#pragma once

#include <juce_core/juce_core.h>

// The state JUCE's VST3 hosting keeps for a plug-in (what HeadlessPluginHost::getState returns and
// setState takes): JUCE's binary XML block of a "VST3PluginState" element whose "IComponent" and
// "IEditController" children hold the component's and the controller's state as MemoryBlock
// base64 text. JUCE's VST3 wrapper ends the component's state with a trailer of its own
// ("JUCEPrivateData") and removes it again before the plug-in's setStateInformation sees the rest.
namespace HostedStateForm
{
struct Parts
{
    juce::MemoryBlock component;
    juce::MemoryBlock controller;
    bool hasController = false;
};

// The host's block holding these parts; tag names and text as JUCE's VST3 host writes them.
juce::MemoryBlock wrap (const Parts& parts);

// The parts of a host's block of at most maxBytes. Fails with a reason when the block is no
// "VST3PluginState" or holds no readable "IComponent".
juce::Result unwrap (const void* data, size_t size, size_t maxBytes, Parts& parts);

// The bytes the plug-in's setStateInformation receives for this component state: without the
// wrapper's trailer. Fails when the trailer claims more bytes than the state holds.
juce::Result pluginStateOf (const juce::MemoryBlock& component, juce::MemoryBlock& pluginState);
} // namespace HostedStateForm
