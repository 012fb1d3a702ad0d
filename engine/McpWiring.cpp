// What the processor hands the MCP bridge: its song through the portable project, a description
// of the instance, the change notice and the output-profile tools. The bridge calls all of them
// on the message thread, one at a time, and is destroyed before the session models.
#include "engine/DravoAudioProcessor.h"

namespace
{
const char* const productName = "Dravo";
const char* const productVersion = "1.3.5";
} // namespace

zavrok::McpPluginBridge::Description DravoAudioProcessor::describeForMcp()
{
    reloadDeviceProfilesIfChanged();
    const auto song = liveModel.getSectionedProject();

    zavrok::McpPluginBridge::Description description;
    description.product = productName;
    description.pluginVersion = productVersion;
    description.sectionCount = (int) song.sections.size();
    if (! song.sections.empty())
        description.activeSectionName = song.sections[(size_t) song.clampedActiveSectionIndex()].name;
    description.writable = true;
    return description;
}

void DravoAudioProcessor::startMcpBridge()
{
    zavrok::McpPluginBridge::Config config;
    config.exportJson = [this] { return exportPortableProject(); };
    config.validateJson = [] (const juce::var& project) { return validatePortableProject (project); };
    config.applyJson = [this] (const juce::var& project) { return applyPortableProject (project); };
    config.describe = [this] { return describeForMcp(); };
    config.onProjectChanged = [this] (const juce::String&) { changeStampMs.store (juce::Time::getMillisecondCounter()); };
    config.productResource = [this] (const juce::String& operation, const juce::var& payload,
                                     zavrok::McpPluginBridge::ProductResourceResponse& response) {
        return handleProductResource (operation, payload, response);
    };
    // Every change of the exported song goes through the live model's song operations, which
    // move this count; the bridge exports the song again only after it moved.
    config.projectStamp = [this] { return liveModel.songChangeCount.load(); };
    mcpBridge = std::make_unique<zavrok::McpPluginBridge> (std::move (config));
}

juce::String DravoAudioProcessor::getMcpInstanceId() const
{
    return mcpBridge != nullptr ? mcpBridge->getInstanceId() : juce::String();
}
