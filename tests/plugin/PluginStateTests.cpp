#include "HostedPluginTest.h"
#include "tests/support/StateBlocks.h"

#include <map>

namespace
{
struct Setting
{
    const char* id;
    double value;
};

// Values on the parameters' own steps, so that the plug-in keeps them exactly. The chaotic fill
// stays off: a fresh instance's pattern has no rows, and loading a state turns the fill off then.
const Setting nonDefaultSettings[]
    = { { "humanize", 0.25 }, { "drift", 0.5 }, { "chaos", 1.0 }, { "speed", 4.0 }, { "muteSN", 1.0 }, { "muteOH", 1.0 } };

void apply (HeadlessPluginHost& host, const Setting* begin, const Setting* end)
{
    for (auto* setting = begin; setting != end; ++setting)
        EXPECT_TRUE (host.setParameterValue (setting->id, setting->value)) << setting->id;

    // The plug-in's processor, whose state is saved, takes the changes with the next block.
    host.processBlock (host.getBlockSize());
}

std::map<juce::String, double> currentValues (const HeadlessPluginHost& host)
{
    std::map<juce::String, double> values;
    for (const auto& parameter : host.getParameters())
        values[parameter.id] = parameter.currentValue;

    return values;
}

// The bytes of the plug-in's own state inside the host's VST3 envelope.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (const auto envelope = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* child = envelope->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

// A host envelope as JUCE's VST3 host writes it, carrying the given bytes as the plug-in's state.
juce::MemoryBlock envelopeAround (const juce::MemoryBlock& componentState) { return DravoTest::hostStateAround (componentState); }

juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t size) { return { block.getData(), std::min (size, block.getSize()) }; }

juce::MemoryBlock randomBytes (size_t size)
{
    juce::Random random (20240611);
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) random.nextInt (256);

    return block;
}

struct InvalidState
{
    const char* description;
    juce::MemoryBlock data;
};

// otherState is a valid state with other values than the instance under test holds, so that
// reading any part of a damaged copy would show as a change.
std::vector<InvalidState> makeInvalidStates (const juce::MemoryBlock& otherState)
{
    const auto otherComponent = componentStateOf (otherState);

    juce::XmlElement foreignXml ("SomeOtherPlugin");
    foreignXml.setAttribute ("humanize", 0.0);
    juce::MemoryBlock foreignComponent;
    juce::AudioProcessor::copyXmlToBinary (foreignXml, foreignComponent);

    return {
        { "empty", {} },
        { "one byte", juce::MemoryBlock ("x", 1) },
        { "random bytes", randomBytes (4096) },
        { "valid state cut in half", firstBytes (otherState, otherState.getSize() / 2) },
        { "envelope around random bytes", envelopeAround (randomBytes (512)) },
        { "envelope around another plug-in's XML", envelopeAround (foreignComponent) },
        { "envelope around the plug-in's state cut in half", envelopeAround (firstBytes (otherComponent, otherComponent.getSize() / 2)) },
    };
}

using PluginStateTest = HostedPluginTest;

TEST_F (PluginStateTest, RoundTripsThroughAFreshInstanceByteForByte)
{
    const auto source = loadDravo();
    ASSERT_NE (source, nullptr);
    apply (*source, std::begin (nonDefaultSettings), std::end (nonDefaultSettings));
    const auto state = source->getState();
    ASSERT_GT (state.getSize(), 0u);

    const auto copy = loadDravo();
    ASSERT_NE (copy, nullptr);
    copy->setState (state);

    std::map<juce::String, double> expected;
    for (const auto& parameter : copy->getParameters())
        expected[parameter.id] = parameter.defaultValue;
    for (const auto& setting : nonDefaultSettings)
        expected[setting.id] = setting.value;

    EXPECT_EQ (currentValues (*copy), expected);
    EXPECT_TRUE (copy->getState() == state) << "the state read back differs from the state loaded";

    copy->processBlock (copy->getBlockSize());
    EXPECT_TRUE (copy->getState() == state) << "processing changed a loaded state";
}

TEST_F (PluginStateTest, IgnoresEmptyTruncatedAndGarbageStates)
{
    const auto other = loadDravo();
    ASSERT_NE (other, nullptr);
    const Setting otherSettings[] = { { "humanize", 0.75 }, { "speed", 0.0 }, { "muteBD", 1.0 }, { "muteCH", 1.0 } };
    apply (*other, std::begin (otherSettings), std::end (otherSettings));

    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    apply (*host, std::begin (nonDefaultSettings), std::end (nonDefaultSettings));
    const auto stateBefore = host->getState();
    const auto valuesBefore = currentValues (*host);

    for (const auto& invalid : makeInvalidStates (other->getState()))
    {
        SCOPED_TRACE (invalid.description);
        host->setState (stateBefore); // a case that fails must not spoil the next ones
        host->setState (invalid.data);

        EXPECT_EQ (currentValues (*host), valuesBefore);
        host->processBlock (host->getBlockSize());
        EXPECT_TRUE (host->getState() == stateBefore) << "the saved state changed";
    }
}
} // namespace
