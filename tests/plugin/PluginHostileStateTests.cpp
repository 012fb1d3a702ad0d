// Host states whose JSON payloads are made to overflow a parser's stack or its number reader,
// loaded through the built bundle as a shared DAW project would load them.
#include "HostedPluginTest.h"

#include "tests/support/HostileJsonTexts.h"
#include "tests/support/StateBlocks.h"

namespace
{
// Each tag names the child element that carries the hostile payload, and the first test tries
// every hostile text under every one of these five tags.
const char* const payloadTags[] = { "LivePattern", "FillBasePattern", "SectionedProject", "SongChain", "DirtyProjectBaseline" };

// A host envelope as JUCE's VST3 host writes it, around a "DravoState" with one payload.
juce::MemoryBlock hostStateWithPayload (const char* tag, const juce::String& json)
{
    // The first test expects the saved song's one section to be named "Hostile", which is the
    // value given here as the selected section.
    juce::XmlElement state ("DravoState");
    state.setAttribute ("selectedSection", "Hostile");
    state.setAttribute ("patternBufferDirty", "1");
    // Stored as an XML attribute, the JSON is escaped when it is written and unescaped when the
    // plug-in reads the XML back, so the parser still meets the hostile text itself.
    state.createNewChildElement (tag)->setAttribute ("jsonPayload", json);
    return DravoTest::hostStateAround (DravoTest::stateBlockOf (state));
}

// The song the plug-in would save now, read back from the state it hands the host.
juce::var savedSong (HeadlessPluginHost& host)
{
    // Unwraps two layers: the envelope's IComponent child holds the component state as base64, and
    // that state's SectionedProject element holds the song JSON. A missing layer gives a void var,
    // whose ["sections"].size() is 0, so the caller's ASSERT_EQ fails instead of dereferencing
    // null.
    const auto hostState = host.getState();
    const auto envelope = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (envelope == nullptr || envelope->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (envelope->getChildByName ("IComponent")->getAllSubText());
    const auto state = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    if (state == nullptr || state->getChildByName ("SectionedProject") == nullptr)
        return {};
    return juce::JSON::parse (state->getChildByName ("SectionedProject")->getStringAttribute ("jsonPayload"));
}

using PluginHostileStateTest = HostedPluginTest;

TEST_F (PluginHostileStateTest, HostilePayloadsAreRefusedOrTakenAsAbsent)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    // This is the state before any hostile load. Each iteration restores it first, so one
    // payload's outcome cannot carry into the next, and a refused load must leave exactly these
    // bytes.
    const auto fresh = host->getState();

    for (const auto* tag : payloadTags)
    {
        for (const auto& hostile : DravoTest::hostileJsonTexts())
        {
            SCOPED_TRACE (juce::String (tag) + ": " + hostile.what);
            host->setState (fresh);
            host->setState (hostStateWithPayload (tag, hostile.text));
            host->processBlock (host->getBlockSize());

            if (hostile.nestedTooDeeply)
            {
                EXPECT_TRUE (host->getState() == fresh) << "a payload nested too deeply refuses the whole state";
                continue;
            }
            const auto song = savedSong (*host);
            ASSERT_EQ (song["sections"].size(), 1) << "a payload that does not parse is taken as absent";
            EXPECT_EQ (song["sections"][0]["name"].toString(), "Hostile");
        }
    }
}

TEST_F (PluginHostileStateTest, NumbersBeyondEveryRangeAreClampedOrRefused)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    const auto fresh = host->getState();

    // These values are past every range: 1E4001111111 overflows a double, 9223372036854775808 is
    // one above the largest int64, and -9223372036854775809 is one below the smallest. Each is
    // clamped to its end of the range: with two sections the index becomes 1, speed 4 or 0,
    // humanize 100 and drift 0.
    host->setState (hostStateWithPayload ("SectionedProject", R"({"activeSectionIndex":1E4001111111,"sections":[
        {"name":"A","speed":9223372036854775808,"humanize":1E4001111111,"drift":-9223372036854775809,"sequence":[{"name":"p","instruments":{"BD":"x"}}]},
        {"name":"B","speed":-1E4001111111,"sequence":[{"name":"q","instruments":{"BD":"x"}}]}]})"));
    host->processBlock (host->getBlockSize());
    const auto song = savedSong (*host);
    EXPECT_EQ (song["activeSectionIndex"], juce::var (1));
    EXPECT_EQ (song["sections"][0]["speed"], juce::var (4));
    EXPECT_EQ (song["sections"][0]["humanize"], juce::var (100));
    EXPECT_EQ (song["sections"][0]["drift"], juce::var (0));
    EXPECT_EQ (song["sections"][1]["speed"], juce::var (0));

    // A row's chance beyond range is not clamped as the section values above are: each of these
    // two values must make the plug-in keep the fresh state.
    for (const char* chance : { "9223372036854775808", "1E4001111111" })
    {
        host->setState (fresh);
        host->setState (hostStateWithPayload (
            "LivePattern", "{\"instruments\":{\"BD\":\"x\"},\"probabilities\":{\"BD\":[" + juce::String (chance) + "]}}"));
        EXPECT_TRUE (host->getState() == fresh) << chance << ": a chance out of range refuses the whole state";
    }
}
} // namespace
