#include "HostedPluginTest.h"

namespace
{
// A parameter as a VST3 host sees it. publishedStep is the step VST3 carries: JUCE's wrapper
// publishes a step count for discrete parameters only, the switches, Speed's five positions and
// the Section's 33 choices (counted from 0); the other float parameters read as continuous (0).
struct ExpectedParameter
{
    const char* id;
    const char* name;
    double minimum;
    double maximum;
    double publishedStep;
    double defaultValue;
};

const ExpectedParameter expectedParameters[] = {
    { "humanize", "Humanize", 0.0, 1.0, 0.0, 0.0 },
    { "drift", "Drift", 0.0, 1.0, 0.0, 0.0 },
    { "chaos", "Chaos", 0.0, 1.0, 0.0, 0.0 },
    { "speed", "Speed", 0.0, 4.0, 1.0, 2.0 },
    { "fillMode", "Chaotic Fill", 0.0, 1.0, 1.0, 0.0 },
    { "muteBD", "Mute Kick", 0.0, 1.0, 1.0, 0.0 },
    { "muteSN", "Mute Snare", 0.0, 1.0, 1.0, 0.0 },
    { "muteD1", "Mute Drum 1", 0.0, 1.0, 1.0, 0.0 },
    { "muteD2", "Mute Drum 2", 0.0, 1.0, 1.0, 0.0 },
    { "muteCH", "Mute Cl. Hat", 0.0, 1.0, 1.0, 0.0 },
    { "muteOH", "Mute Op. Hat", 0.0, 1.0, 1.0, 0.0 },
    { "activeChainSlot", "Section", 0.0, 32.0, 1.0, 0.0 }, // 32 sections, then "Auto-Advance"
};

using PluginDescriptionTest = HostedPluginTest;

TEST_F (PluginDescriptionTest, IsDravoWithOneStereoOutputAndMidiInAndOut)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);

    EXPECT_EQ (host->getName(), "Dravo");
    EXPECT_EQ (host->getVendor(), "ZAVROK");

    const auto layout = host->getBusLayout();
    EXPECT_TRUE (layout.inputs.empty());
    ASSERT_EQ (layout.outputs.size(), 1u);
    EXPECT_EQ (layout.outputs[0].name, "Output");
    EXPECT_EQ (layout.outputs[0].numChannels, 2);
    EXPECT_TRUE (layout.outputs[0].isEnabled);
    EXPECT_TRUE (layout.acceptsMidi);
    EXPECT_TRUE (layout.producesMidi);
}

// Hosts store automation and sessions under these ids and show these names and ranges.
TEST_F (PluginDescriptionTest, PublishesExactlyTheTwelveParametersInOrderWithTheirNamesRangesAndDefaults)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);

    const auto parameters = host->getParameters();
    ASSERT_EQ (parameters.size(), std::size (expectedParameters));

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& actual = parameters[i];
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (actual.id, expected.id);
        EXPECT_EQ (actual.name, expected.name);
        EXPECT_DOUBLE_EQ (actual.minimum, expected.minimum);
        EXPECT_DOUBLE_EQ (actual.maximum, expected.maximum);
        EXPECT_DOUBLE_EQ (actual.step, expected.publishedStep);
        EXPECT_DOUBLE_EQ (actual.defaultValue, expected.defaultValue);
        EXPECT_DOUBLE_EQ (actual.currentValue, expected.defaultValue) << "a fresh instance starts at its defaults";
        EXPECT_TRUE (actual.isAutomatable);
    }

    // VST3 requires a bypass parameter; it must not be one of the twelve.
    EXPECT_TRUE (host->hasBypassParameter());
}

// JUCE's host itself lists no programs for a plug-in with one; the program list the plug-in
// publishes still names it, and validators refuse an empty name.
TEST_F (PluginDescriptionTest, HasOneProgramNamedDefault)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);

    EXPECT_EQ (host->getProgramNames(), juce::StringArray { "Default" });
}
} // namespace
