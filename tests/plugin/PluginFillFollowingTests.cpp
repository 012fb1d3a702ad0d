// The host turns "Chaotic Fill" on and off while no window is open, as automation in a session
// does: the next blocks play the fill, the host reads the switch as it set it, and a fresh
// instance that restores the saved state plays the same notes.
#include "HostedPluginTest.h"
#include "tests/support/StateBlocks.h"

#include <functional>

namespace
{
using PluginFillFollowingTest = HostedPluginTest;
using Notes = HostedPluginTest::Notes;

// Plays two bars again and again, with the host's message loop running between the blocks, until
// what plays meets the condition or 20 s passed; gives what played last.
Notes playUntil (HeadlessPluginHost& host, const std::function<bool (const Notes&)>& condition)
{
    Notes notes;
    HostedPluginTest::processUntil (host, [&] {
        notes = HostedPluginTest::notesOfTwoBars (host);
        return condition (notes);
    });
    return notes;
}

// The notes that start before the last quarter of each bar: what a fill leaves as it was.
Notes outsideTheFill (const Notes& notes)
{
    Notes kept;
    for (const auto& note : notes)
        if (note.second % HostedPluginTest::samplesPerBar < HostedPluginTest::samplesPerBar * 3 / 4)
            kept.push_back (note);
    return kept;
}

TEST_F (PluginFillFollowingTest, TheHostTurnsTheFillOnWithoutAWindowAndAReloadPlaysTheSameNotes)
{
    const auto source = loadDravoWithABeat();
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (source->getPlugin()->getActiveEditor(), nullptr);
    const auto plain = notesOfTwoBars (*source);
    ASSERT_FALSE (plain.empty());

    ASSERT_TRUE (source->setParameterNormalised ("fillMode", 1.0f));
    // The switch is followed on the message thread while the blocks play, so one pass can begin
    // plain and end filled: the fill is what two passes in a row play alike.
    Notes previous;
    const auto filled = playUntil (*source, [&] (const Notes& notes) {
        const bool steady = notes != plain && notes == previous;
        previous = notes;
        return steady;
    });
    ASSERT_NE (filled, plain) << "the fill never reached what plays";
    EXPECT_EQ (outsideTheFill (filled), outsideTheFill (plain)) << "the fill varies the last quarter of the bar only";
    EXPECT_EQ (notesOfTwoBars (*source), filled) << "the fill plays the same in every pass";
    EXPECT_EQ (source->getParameterNormalised ("fillMode"), 1.0f);

    // A fresh instance restoring a state reads the switch and plays the notes.
    const auto expectReloadPlays = [this] (const juce::MemoryBlock& state, float fill, const Notes& expected) {
        const auto copy = loadDravo();
        ASSERT_NE (copy, nullptr);
        copy->setState (state);
        EXPECT_EQ (copy->getParameterNormalised ("fillMode"), fill);
        EXPECT_EQ (notesOfTwoBars (*copy), expected);
    };
    expectReloadPlays (source->getState(), 1.0f, filled);

    // A session saved with the switch on before the fill reached the song (as earlier versions
    // saved one without a window): the reload plays the fill the host reads as on.
    juce::XmlElement earlier ("DravoState");
    earlier.createNewChildElement ("SectionedProject")
        ->setAttribute ("jsonPayload", R"({"sections": [{"name": "Verse", "sequence": [)" + beatPatternJson() + "]}]}");
    earlier.createNewChildElement ("LivePattern")->setAttribute ("jsonPayload", beatPatternJson());
    auto* fillParameter = earlier.createNewChildElement ("DravoAPVTS")->createNewChildElement ("PARAM");
    fillParameter->setAttribute ("id", "fillMode");
    fillParameter->setAttribute ("value", 1.0);
    expectReloadPlays (DravoTest::hostStateAround (DravoTest::stateBlockOf (earlier)), 1.0f, filled);

    // Off again: the beat as it was, before and after a reload.
    ASSERT_TRUE (source->setParameterNormalised ("fillMode", 0.0f));
    EXPECT_EQ (playUntil (*source, [&] (const Notes& notes) { return notes == plain; }), plain);
    EXPECT_EQ (source->getParameterNormalised ("fillMode"), 0.0f);
    expectReloadPlays (source->getState(), 0.0f, plain);
}
} // namespace
