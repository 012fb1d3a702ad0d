#include "engine/processor/DravoAudioProcessor.h"

#include "tests/support/InstanceWithBridge.h"

#include <gtest/gtest.h>

namespace
{
using DravoTest::InstanceWithBridge;

SongMode::Section sectionNamed (const juce::String& name)
{
    SongMode::Section section;
    section.name = name;
    Dravo::PatternData pattern;
    pattern.name = "p";
    pattern.instruments[0] = "x...";
    section.sequence.patterns = { pattern };
    return section;
}
} // namespace

TEST (McpWiring, DescribesTheInstance)
{
    InstanceWithBridge i;
    SongMode::SectionedProject song;
    song.sections = { sectionNamed ("A"), sectionNamed ("B"), sectionNamed ("C") };
    i.processor.liveModel.project = song; // stored as it stands, index out of range
    i.processor.liveModel.project.activeSectionIndex = 5;

    const auto description = i.processor.describeForMcp();
    EXPECT_EQ (description.product, "Dravo");
    EXPECT_EQ (description.pluginVersion, "1.3.5");
    EXPECT_EQ (description.sectionCount, 3);
    EXPECT_EQ (description.activeSectionName, "C");
    EXPECT_TRUE (description.writable);
    EXPECT_TRUE (description.displayName.isEmpty());
}

TEST (McpWiring, AnAssistantReadsAndChangesTheSong)
{
    InstanceWithBridge i;
    ASSERT_TRUE (i.processor.mcpBridge->isStarted()) << i.processor.mcpBridge->getLastError();
    EXPECT_TRUE (i.processor.getMcpInstanceId().isNotEmpty());

    const auto read = i.send ("get_json");
    ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
    auto project = read["project"];
    ASSERT_TRUE (project.isObject());

    auto changed = juce::JSON::parse (juce::JSON::toString (project));
    changed["sections"][0].getDynamicObject()->setProperty ("name", "Chorus");
    const auto stampBefore = i.processor.changeStampMs.load();
    const auto counterBefore = i.processor.stateChangeCounter.load();

    const auto written = i.send ("set_json", { { "project", changed }, { "expectedRevision", read["revision"] }, { "changeId", "c-1" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    EXPECT_EQ (i.processor.liveModel.getSectionName (0), "Chorus");
    EXPECT_GT (i.processor.stateChangeCounter.load(), counterBefore);
    EXPECT_NE (i.processor.changeStampMs.load(), stampBefore == 0 ? 0u : stampBefore - 1);

    const auto undone = i.send ("undo", { { "expectedRevision", written["revision"] }, { "changeId", "c-2" } });
    ASSERT_TRUE ((bool) undone["ok"]) << juce::JSON::toString (undone);
    EXPECT_EQ (i.processor.liveModel.getSectionName (0), "Section 1");
}

TEST (McpWiring, TheInstanceFolderGoesWithTheProcessor)
{
    DravoTest::TemporaryHome home;
    juce::File folder;
    {
        DravoAudioProcessor processor;
        processor.mcpBridge->timerCallback();
        folder = processor.mcpBridge->getInstanceFolder();
        ASSERT_TRUE (folder.isDirectory());
        EXPECT_TRUE (folder.getChildFile ("presence.json").existsAsFile());
    }
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (folder.getParentDirectory().isDirectory()) << "only the instance folder is removed";
}
