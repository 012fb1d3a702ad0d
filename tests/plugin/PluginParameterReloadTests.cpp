// A host saves a session and opens it again in a fresh instance: every parameter reads back what
// it read before, and the plug-in plays what it played. "Speed" reaches hosts as its five
// positions, so that what a host writes between two of them is the position that plays.
#include "HostedPluginTest.h"
#include "tests/support/StateBlocks.h"

#include <vector>

namespace
{
using PluginParameterReloadTest = HostedPluginTest;

TEST_F (PluginParameterReloadTest, AFreshInstanceRestoringTheStateReadsEveryParameterAsItWasSaved)
{
    struct Case
    {
        const char* what;
        bool withABeat;
        std::vector<std::pair<const char*, float>> settings;
        // A fill over nothing goes back off at once, window or not; the host reads that.
        bool fillRefused = false;
    };
    const Case cases[] = {
        { "the chaotic fill on over the empty pattern", false, { { "fillMode", 1.0f } }, true },
        { "the chaotic fill on over the empty pattern, everything else moved",
          false,
          { { "humanize", 0.3f }, // on the knob's steps, which the float steps once read back as 0.29999998
            { "drift", 0.4567f }, // between them, as host automation writes
            { "chaos", 0.123456f },
            { "speed", 0.75f },
            { "fillMode", 1.0f },
            { "muteSN", 1.0f },
            { "muteOH", 1.0f } },
          true },
        { "the chaotic fill on over a beat", true, { { "fillMode", 1.0f }, { "speed", 0.0f } } },
        { "the chaotic fill off over a beat", true, { { "fillMode", 0.0f }, { "speed", 1.0f }, { "muteBD", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto source = c.withABeat ? loadDravoWithABeat() : loadDravo();
        ASSERT_NE (source, nullptr);
        for (const auto& [id, value] : c.settings)
            ASSERT_TRUE (source->setParameterNormalised (id, value)) << id;
        source->processBlock (source->getBlockSize());
        // Set back without the window, the fill reaches the host from process(), which JUCE 7.0.5's
        // VST3 hosting hands only to the plug-in's edit controller: the plug-in's state tells.
        const auto fillInState = [&] {
            const auto state = DravoTest::stateInsideHostState (source->getState());
            const auto* tree = state != nullptr ? state->getChildByName ("DravoAPVTS") : nullptr;
            const auto* fill = tree != nullptr ? tree->getChildByAttribute ("id", "fillMode") : nullptr;
            return fill != nullptr ? fill->getDoubleAttribute ("value", -1.0) : -1.0;
        };
        if (c.fillRefused)
        {
            ASSERT_TRUE (processUntil (*source, [&] { return fillInState() == 0.0; })) << "the fill over nothing stays on";
        }

        auto before = readAllParameters (*source);
        if (c.fillRefused)
            before["fillMode"] = 0.0f;
        for (const auto& [id, value] : c.settings)
            ASSERT_EQ (before.at (id), c.fillRefused && juce::String (id) == "fillMode" ? 0.0f : value) << id << " as the host set it";
        const auto saved = source->getState();

        const auto copy = loadDravo();
        ASSERT_NE (copy, nullptr);
        copy->setState (saved);
        EXPECT_EQ (readAllParameters (*copy), before);

        // And again from the copy's own save, as a session saved after reopening.
        copy->processBlock (copy->getBlockSize());
        const auto second = loadDravo();
        ASSERT_NE (second, nullptr);
        second->setState (copy->getState());
        EXPECT_EQ (readAllParameters (*second), before);
    }
}

// The fill over a pattern without rows has nothing to vary: before the save and after the reload
// the instance plays the same (nothing), and a beat loaded later plays as it would have then.
TEST_F (PluginParameterReloadTest, TheFillOverNothingPlaysTheSameBeforeTheSaveAndAfterTheReload)
{
    const auto source = loadDravo();
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (source->setParameterNormalised ("fillMode", 1.0f));
    source->processBlock (source->getBlockSize());
    const auto playedBefore = notesOfTwoBars (*source);
    const auto saved = source->getState();

    const auto copy = loadDravo();
    ASSERT_NE (copy, nullptr);
    copy->setState (saved);
    EXPECT_EQ (notesOfTwoBars (*copy), playedBefore);
    EXPECT_TRUE (playedBefore.empty());
}

// A host's generic editor and parameter list show Speed by the names the window shows, and a name
// typed there chooses that speed; the value a host stores and automates stays the position.
TEST_F (PluginParameterReloadTest, SpeedIsPublishedAsFivePositionsWithTheirValuesAndNames)
{
    const auto host = loadDravoWithABeat();
    ASSERT_NE (host, nullptr);

    const auto speed = host->getParameter ("speed");
    ASSERT_TRUE (speed.has_value());
    EXPECT_TRUE (speed->isDiscrete) << "a host sees steps only for a discrete parameter";
    EXPECT_EQ (speed->minimum, 0.0);
    EXPECT_EQ (speed->maximum, 4.0);
    ASSERT_EQ (speed->step, 1.0);
    EXPECT_EQ ((int) std::lround ((speed->maximum - speed->minimum) / speed->step) + 1, 5) << "positions (VST3 step count 4)";
    EXPECT_EQ (speed->defaultNormalised, 0.5f);
    EXPECT_EQ (speed->defaultText, "1/16");
    EXPECT_EQ (speed->stepTexts, juce::StringArray ({ "1/8", "1/8T", "1/16", "1/16T", "1/32" }));

    const std::pair<float, const char*> positions[]
        = { { 0.0f, "1/8" }, { 0.25f, "1/8T" }, { 0.5f, "1/16" }, { 0.75f, "1/16T" }, { 1.0f, "1/32" } };
    for (const auto& [normalised, text] : positions)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (host->setParameterNormalised ("speed", normalised));
        host->processBlock (host->getBlockSize());
        EXPECT_EQ (host->getParameterNormalised ("speed"), normalised);
        EXPECT_EQ (host->getParameter ("speed")->currentText, text);
    }

    // Text to value through the plug-in's own parsing, as a host's text field sends it.
    struct Typed
    {
        const char* text;
        float normalised;
    };
    const Typed typed[] = { { "1/8", 0.0f },      { "1/8T", 0.25f }, { "1/16", 0.5f }, { "1/16T", 0.75f }, { "1/32", 1.0f },
                            { " 1/16t ", 0.75f }, { "1/8t", 0.25f }, { "3", 0.75f },   { "0", 0.0f },      { "9", 1.0f } };
    for (const auto& [text, normalised] : typed)
    {
        SCOPED_TRACE (juce::String (text).quoted());
        ASSERT_TRUE (host->setParameterNormalised ("speed", normalised == 0.5f ? 0.0f : 0.5f));
        host->processBlock (host->getBlockSize());
        ASSERT_TRUE (host->setParameterText ("speed", text));
        host->processBlock (host->getBlockSize());
        EXPECT_EQ (host->getParameterNormalised ("speed"), normalised);
    }

    // A speed chosen by its name is saved as its position and comes back with its name.
    ASSERT_TRUE (host->setParameterText ("speed", "1/8T"));
    host->processBlock (host->getBlockSize());
    const auto state = host->getState();
    ASSERT_TRUE (host->setParameterNormalised ("speed", 1.0f));
    host->processBlock (host->getBlockSize());
    host->setState (state);
    EXPECT_EQ (host->getParameterNormalised ("speed"), 0.25f);
    EXPECT_EQ (host->getParameter ("speed")->currentText, "1/8T");
}

// A host may still write a value between two positions (automation drawn by hand, an old
// session): the nearest position plays, and the host reads that position after a reload.
TEST_F (PluginParameterReloadTest, ASpeedBetweenPositionsPlaysAndReloadsAsTheNearestPosition)
{
    const auto playedAt = [this] (float normalised) {
        const auto host = loadDravoWithABeat();
        EXPECT_NE (host, nullptr);
        if (host == nullptr)
            return Notes();
        EXPECT_TRUE (host->setParameterNormalised ("speed", normalised));
        // Delivered with the transport stopped: a playing block at 0 would already play the
        // first step, which the two bars from 0 then do not play again.
        host->getTransport().setPlaying (false);
        host->processBlock (host->getBlockSize());
        return notesOfTwoBars (*host);
    };

    const auto atOne = playedAt (0.25f);
    ASSERT_FALSE (atOne.empty());
    ASSERT_NE (playedAt (0.5f), atOne) << "the positions play differently";
    ASSERT_NE (playedAt (0.0f), atOne);

    struct Case
    {
        float written;
        float position;
    };
    for (const auto& c : { Case { 0.37f, 0.25f }, Case { 0.13f, 0.25f }, Case { 0.62f, 0.5f }, Case { 0.99f, 1.0f } })
    {
        SCOPED_TRACE (c.written);
        const auto source = loadDravoWithABeat();
        ASSERT_NE (source, nullptr);
        ASSERT_TRUE (source->setParameterNormalised ("speed", c.written));
        source->getTransport().setPlaying (false);
        source->processBlock (source->getBlockSize());
        const char* const names[] = { "1/8", "1/8T", "1/16", "1/16T", "1/32" };
        EXPECT_EQ (source->getParameter ("speed")->currentText, names[juce::roundToInt (c.position * 4.0f)])
            << "the host shows the position that plays";
        const auto played = notesOfTwoBars (*source);
        if (c.position == 0.25f)
        {
            EXPECT_EQ (played, atOne);
        }
        const auto saved = source->getState();

        const auto copy = loadDravo();
        ASSERT_NE (copy, nullptr);
        copy->setState (saved);
        EXPECT_EQ (copy->getParameterNormalised ("speed"), c.position);
        EXPECT_EQ (notesOfTwoBars (*copy), played);
    }
}
} // namespace
