#include "HostedPluginTest.h"

const juce::StringArray& HostedPluginTest::dravoParameterIds()
{
    static const juce::StringArray ids { "humanize", "drift",  "chaos",  "speed",  "fillMode", "muteBD",
                                         "muteSN",   "muteD1", "muteD2", "muteCH", "muteOH",   "activeChainSlot" };
    return ids;
}

void HostedPluginTest::SetUp()
{
    ASSERT_TRUE (home.folder().isDirectory()) << "cannot create a temporary home folder";

    // What JUCE, in the host and in the plug-in, will take for the home and temporary folders.
    ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home.folder());
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::tempDirectory).isAChildOf (home.folder()));
}

std::unique_ptr<HeadlessPluginHost> HostedPluginTest::loadDravo (double sampleRate, int blockSize)
{
    auto host = std::make_unique<HeadlessPluginHost>();
    host->setKnownParameterIds (dravoParameterIds());

    if (const auto loaded = host->load (DRAVO_TEST_BUNDLE); loaded.failed())
    {
        ADD_FAILURE() << loaded.getErrorMessage();
        return nullptr;
    }

    if (const auto prepared = host->prepare (sampleRate, blockSize); prepared.failed())
    {
        ADD_FAILURE() << prepared.getErrorMessage();
        return nullptr;
    }

    return host;
}
