// What a state restored through the host gives: hostile XML that once hung JUCE's reader changes
// nothing, and the "Section" parameter comes back on Auto-Advance or on the section it chose.
#include "HostedPluginTest.h"
#include "tests/support/StateBlocks.h"

namespace
{
using DravoTest::hostStateAround;
using DravoTest::stateBlockOf;
using DravoTest::stateBlockOfText;

const char* const sectionParameterId = "activeChainSlot";

// A song of two sections with "Verse", the second, active; no Auto-Advance information in it.
juce::MemoryBlock twoSectionSongState()
{
    juce::XmlElement state ("DravoState");
    state.createNewChildElement ("SectionedProject")
        ->setAttribute ("jsonPayload",
                        R"({"sections":[{"name":"Intro","sequence":[{"name":"kicks","instruments":{"BD":"x..."}}]},)"
                        R"({"name":"Verse","sequence":[{"name":"hats","instruments":{"CH":"x.x."}}]}],"activeSectionIndex":1})");
    return hostStateAround (stateBlockOf (state));
}

juce::String sectionText (const HeadlessPluginHost& host)
{
    const auto parameter = host.getParameter (sectionParameterId);
    return parameter.has_value() ? parameter->currentText : juce::String ("(no Section parameter)");
}
} // namespace

using PluginStateRestoreTest = HostedPluginTest;

TEST_F (PluginStateRestoreTest, InstructionFollowedByTextChangesNothing)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (host->setParameterValue ("humanize", 0.25));
    host->processBlock (host->getBlockSize());
    const auto before = host->getState();
    const auto parametersBefore = host->getParameters();

    // JUCE 7's own reader never returns from this block.
    host->setState (hostStateAround (stateBlockOfText ("<DravoState><?x?>b</DravoState>")));

    const auto parametersAfter = host->getParameters();
    ASSERT_EQ (parametersAfter.size(), parametersBefore.size());
    for (size_t i = 0; i < parametersBefore.size(); ++i)
        EXPECT_EQ (parametersAfter[i].currentNormalised, parametersBefore[i].currentNormalised) << parametersBefore[i].id;
    host->processBlock (host->getBlockSize());
    EXPECT_TRUE (host->getState() == before) << "the saved state changed";
}

TEST_F (PluginStateRestoreTest, SectionSavedOnAutoAdvanceComesBackOnAutoAdvance)
{
    const auto source = loadDravo();
    ASSERT_NE (source, nullptr);
    source->setState (twoSectionSongState());
    ASSERT_EQ (sectionText (*source), "Verse");
    ASSERT_TRUE (source->setParameterText (sectionParameterId, "Auto-Advance"));
    source->processBlock (source->getBlockSize());
    ASSERT_EQ (sectionText (*source), "Auto-Advance");
    const auto saved = source->getState();

    const auto copy = loadDravo();
    ASSERT_NE (copy, nullptr);
    copy->setState (saved);
    EXPECT_EQ (sectionText (*copy), "Auto-Advance");
    EXPECT_TRUE (copy->getState() == saved) << "the state read back differs from the state loaded";

    // The same state as an older version wrote it: the Section follows the active section.
    auto older = DravoTest::stateInsideHostState (saved);
    ASSERT_NE (older, nullptr);
    ASSERT_TRUE (older->hasAttribute ("sectionAutoAdvance"));
    older->removeAttribute ("sectionAutoAdvance");
    const auto fromOlder = loadDravo();
    ASSERT_NE (fromOlder, nullptr);
    fromOlder->setState (hostStateAround (stateBlockOf (*older)));
    EXPECT_EQ (sectionText (*fromOlder), "Verse");
}

TEST_F (PluginStateRestoreTest, SectionSavedOnASectionComesBackOnThatSection)
{
    const auto source = loadDravo();
    ASSERT_NE (source, nullptr);
    source->setState (twoSectionSongState());
    ASSERT_TRUE (source->setParameterText (sectionParameterId, "Intro"));
    source->processBlock (source->getBlockSize());
    const auto saved = source->getState();
    auto savedXml = DravoTest::stateInsideHostState (saved);
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("sectionAutoAdvance"), "0");

    // The state holds the choice of "Intro", which the song's active section follows.
    const auto copy = loadDravo();
    ASSERT_NE (copy, nullptr);
    copy->setState (saved);
    EXPECT_EQ (sectionText (*copy), "Intro");
    EXPECT_TRUE (copy->getState() == saved) << "the state read back differs from the state loaded";

    // The same state as an older version wrote it, with "Verse" active: the Section follows the
    // active section.
    ASSERT_TRUE (savedXml->hasAttribute ("sectionChoice"));
    savedXml->removeAttribute ("sectionChoice");
    auto* songElement = savedXml->getChildByName ("SectionedProject");
    ASSERT_NE (songElement, nullptr);
    auto song = juce::JSON::parse (songElement->getStringAttribute ("jsonPayload"));
    ASSERT_TRUE (song.isObject());
    song.getDynamicObject()->setProperty ("activeSectionIndex", 1);
    songElement->setAttribute ("jsonPayload", juce::JSON::toString (song));
    const auto fromOlder = loadDravo();
    ASSERT_NE (fromOlder, nullptr);
    fromOlder->setState (hostStateAround (stateBlockOf (*savedXml)));
    EXPECT_EQ (sectionText (*fromOlder), "Verse");
}
