// The fill and the six mutes are switches: whatever a host sets, the plug-in holds and reports 0
// or 1, the meaning the audio thread gives it (0.5 and above is on).
#include "HostedPluginTest.h"

#include <set>

namespace
{
const juce::StringArray onOffIds { "fillMode", "muteBD", "muteSN", "muteD1", "muteD2", "muteCH", "muteOH" };

// Saves and restores the state, as a host does with a project: the host then reads back what the
// plug-in holds, not what it was told.
void roundTripState (HeadlessPluginHost& host)
{
    host.processBlock (host.getBlockSize()); // the processor takes the host's changes with a block
    host.setState (host.getState());
}

using PluginOnOffParameterTest = HostedPluginTest;

TEST_F (PluginOnOffParameterTest, InBetweenValuesAreHeldAsTheSwitchTheyMean)
{
    const auto host = loadDravoWithABeat();
    ASSERT_NE (host, nullptr);

    struct Case
    {
        float set;
        float held;
    };
    const Case cases[]
        = { { 0.49f, 0.0f }, { 0.51f, 1.0f }, { 0.5f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.01f, 0.0f }, { 0.99f, 1.0f } };

    for (const auto& id : onOffIds)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (id + " set to " + juce::String (c.set));
            ASSERT_TRUE (host->setParameterNormalised (id, c.set));
            roundTripState (*host);
            EXPECT_EQ (host->getParameterNormalised (id), c.held);
        }

        // A state saved with the switch off restores it to off from an in-between value that also
        // means off (the case the parameter state alone sees no change in), and likewise for on.
        for (const float saved : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (id + " saved at " + juce::String (saved));
            ASSERT_TRUE (host->setParameterNormalised (id, saved));
            host->processBlock (host->getBlockSize());
            const auto state = host->getState();

            ASSERT_TRUE (host->setParameterNormalised (id, saved == 0.0f ? 0.49f : 0.5f));
            host->processBlock (host->getBlockSize());
            host->setState (state);
            EXPECT_EQ (host->getParameterNormalised (id), saved);
        }
    }
}

// Like a validator's state test: random values set in random order, a state saved, more random
// values, the state restored; every parameter reads back what it held when the state was saved.
TEST_F (PluginOnOffParameterTest, StateRoundTripsInRandomOrderRestoreIdenticalValues)
{
    const auto host = loadDravoWithABeat();
    ASSERT_NE (host, nullptr);
    juce::Random random (20240917);

    const auto setAllInRandomOrder = [&] {
        auto ids = HostedPluginTest::dravoParameterIds();
        ids.removeString ("activeChainSlot"); // follows the song the state carries
        for (int i = ids.size() - 1; i > 0; --i)
            ids.getReference (i).swapWith (ids.getReference (random.nextInt (i + 1)));
        for (const auto& id : ids)
        {
            // Switches get values close to their threshold as often as anywhere else.
            const auto value
                = onOffIds.contains (id) && random.nextBool() ? 0.5f + (random.nextFloat() - 0.5f) * 0.04f : random.nextFloat();
            ASSERT_TRUE (host->setParameterNormalised (id, value)) << id;
        }
        host->processBlock (host->getBlockSize());
    };

    std::map<juce::String, std::set<float>> savedSwitches;
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        setAllInRandomOrder();
        const auto state = host->getState();
        host->setState (state);
        const auto saved = readAllParameters (*host);
        for (const auto& id : onOffIds)
        {
            EXPECT_TRUE (saved.at (id) == 0.0f || saved.at (id) == 1.0f) << id << " holds " << saved.at (id);
            savedSwitches[id].insert (saved.at (id));
        }

        for (int attempt = 0; attempt < 4; ++attempt)
        {
            setAllInRandomOrder();
            host->setState (state);
            EXPECT_EQ (readAllParameters (*host), saved);
        }
    }

    for (const auto& id : onOffIds)
        EXPECT_EQ (savedSwitches[id].size(), 2u) << id << " was saved both off and on";
}

// The audio thread takes a mute the same way: at 0.5 the kick is muted, at 0.49 it plays.
TEST_F (PluginOnOffParameterTest, AMuteAtOneHalfMutesAndJustBelowPlays)
{
    const auto host = loadDravoWithABeat();
    ASSERT_NE (host, nullptr);

    for (const auto& [value, plays] : { std::pair { 0.5f, false }, { 0.49f, true }, { 0.51f, false }, { 0.0f, true } })
    {
        SCOPED_TRACE (value);
        ASSERT_TRUE (host->setParameterNormalised ("muteBD", value));
        host->clearOutputEvents();
        host->processSamples (96000);
        int noteOns = 0;
        for (const auto& event : host->getOutputEvents())
            noteOns += event.message.isNoteOn() && event.message.getNoteNumber() == 36 ? 1 : 0;
        EXPECT_EQ (noteOns, plays ? 4 : 0) << "kicks in a bar";
    }
}
} // namespace
