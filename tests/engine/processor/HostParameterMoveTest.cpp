#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostParameterMove.h"

#include "tests/support/HostDirtyCounter.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
struct FreshProcessor
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
};

using Notice = HostDirtyCounter::ParameterNotice;

// The parameter a case moves, by id ("activeChainSlot" is the Section parameter).
juce::AudioProcessorParameter& parameterOf (DravoAudioProcessor& processor, const juce::String& id)
{
    if (id == "activeChainSlot")
        return *processor.sectionParameter;
    return *processor.parameters.getParameter (id);
}

// Each parameter kind, moved from where it stands onto the same setting and onto another: the
// same setting (a stepped value a hair off its step, a switch anywhere on its half) tells the
// host nothing; another is one begun, performed and ended edit.
TEST (HostParameterMove, TellsTheHostOfAChangedSettingOnceAndOfAnUnchangedOneNothing)
{
    const struct
    {
        const char* id;
        float standing, wanted;
        bool moves;
    } cases[] = {
        { "humanize", 0.5f, 0.5f, false },
        { "humanize", 0.4567f, 0.4567f, false },
        { "humanize", 0.5f, 0.51f, true },
        { "speed", 0.5f, 0.5f, false },
        { "speed", 0.5f, 0.52f, false },
        { "speed", 0.5f, 0.75f, true },
        { "fillMode", 0.0f, 0.0f, false },
        { "fillMode", 0.7f, 1.0f, false },
        { "fillMode", 1.0f, 0.0f, true },
        { "muteSN", 0.0f, 0.2f, false },
        { "muteSN", 0.0f, 1.0f, true },
        { "activeChainSlot", 2.0f / 32, 2.0f / 32, false },
        { "activeChainSlot", 0.0626f, 2.0f / 32, false },
        { "activeChainSlot", 2.0f / 32, 1.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.standing) + " to " + juce::String (c.wanted));
        FreshProcessor fresh;
        auto& parameter = parameterOf (fresh.processor, c.id);
        parameter.setValue (c.standing);
        HostDirtyCounter heard (fresh.processor);

        EXPECT_EQ (HostParameterMove::toNormalised (parameter, c.wanted), c.moves);

        const auto notices = heard.parameterNotices();
        if (! c.moves)
        {
            EXPECT_TRUE (notices.empty());
            continue;
        }
        ASSERT_EQ (notices.size(), 3u);
        EXPECT_EQ (notices[0].kind, Notice::begin);
        EXPECT_EQ (notices[1].kind, Notice::change);
        EXPECT_EQ (notices[2].kind, Notice::end);
        for (const auto& notice : notices)
            EXPECT_EQ (notice.index, parameter.getParameterIndex());
        EXPECT_TRUE (HostParameterMove::isSameSetting (parameter, parameter.getValue(), c.wanted));
    }
}

// The window's, the assistant's and the state's plain values go through the same test.
TEST (HostParameterMove, APlainValueIsSnappedToTheRangeBeforeItIsCompared)
{
    FreshProcessor fresh;
    HostDirtyCounter heard (fresh.processor);
    EXPECT_FALSE (HostParameterMove::toPlain (fresh.processor.parameters, "speed", 2.0f)) << "the default speed";
    EXPECT_FALSE (HostParameterMove::toPlain (fresh.processor.parameters, "speed", 2.2f)) << "rounds to the default";
    EXPECT_FALSE (HostParameterMove::toPlain (fresh.processor.parameters, "chaos", -1.0f)) << "clamps to 0, where it stands";
    EXPECT_FALSE (HostParameterMove::toPlain (fresh.processor.parameters, "no such id", 1.0f));
    EXPECT_TRUE (heard.parameterNotices().empty());
    EXPECT_TRUE (HostParameterMove::toPlain (fresh.processor.parameters, "speed", 4.0f));
    EXPECT_EQ (heard.parameterNotices().size(), 3u);
}

// A legacy state whose knob values are those that stand tells the host nothing of them.
TEST (HostParameterMove, ALegacyStateWithTheStandingValuesMovesNoParameter)
{
    FreshProcessor fresh;
    fresh.processor.parameters.getParameter ("humanize")->setValue (0.25f);
    HostDirtyCounter heard (fresh.processor);

    juce::XmlElement root ("DravoState");
    root.setAttribute ("humanize", "0.25");
    root.setAttribute ("analogueDrift", "0");
    root.setAttribute ("chaos", "0");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    fresh.processor.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto& notice : heard.parameterNotices())
        ADD_FAILURE() << "notice " << (int) notice.kind << " of parameter " << notice.index;
    EXPECT_FLOAT_EQ (fresh.processor.parameters.getParameter ("humanize")->getValue(), 0.25f);
}
} // namespace
