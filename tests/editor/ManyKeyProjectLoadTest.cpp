// A project file from someone else whose envelope carries thousands of members more: the
// library's load gives what the same file with a few more members gives. Tens of thousands of
// different names, more than the JSON reader takes, make a file that does not parse, refused as any
// such file is (the file stays below the size the library reads at all).

#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WindowTestSupport.h"
#include "views/ProjectFiles.h"

#include <gtest/gtest.h>

namespace
{
// The saved file's text with `count` members "x0", "x1", ... put first into its envelope.
juce::String withMoreMembers (const juce::String& saved, int count)
{
    juce::MemoryOutputStream text;
    text << "{";
    for (int i = 0; i < count; ++i)
        text << "\"x" << (int) ((i * 7919LL) % count) << "\": " << i << ", ";
    text << saved.fromFirstOccurrenceOf ("{", false, false);
    return text.toString();
}
} // namespace

TEST (ManyKeyProjectLoad, ThousandsMoreEnvelopeMembersLoadAsAFewMoreDoAndAbsurdlyManyAreRefused)
{
    DravoTest::TemporaryHome home;
    DravoTest::Harness harness;
    harness.processor->telemetryClient.markWelcomeShown();
    std::unique_ptr<DravoAudioProcessorEditor> editor (dynamic_cast<DravoAudioProcessorEditor*> (harness.processor->createEditor()));
    ASSERT_NE (editor, nullptr);

    auto song = harness.processor->liveModel.getSectionedProject();
    song.sections.front().name = "Saved Section";
    harness.processor->liveModel.setSectionedProject (song);
    const auto saved = projectFileForName (getProjectsFolder(), "Song");
    ASSERT_EQ (editor->saveProject ("Song", {}, saved, false), juce::String());
    const auto savedText = saved.loadFileAsString();

    struct Outcome
    {
        bool loaded;
        juce::String status, section;
    };
    const auto load = [&] (int extraMembers) {
        song.sections.front().name = "Changed";
        harness.processor->liveModel.setSectionedProject (song);
        const auto file = getProjectsFolder().getChildFile ("More " + juce::String (extraMembers) + ".json");
        EXPECT_TRUE (file.replaceWithText (withMoreMembers (savedText, extraMembers)));
        const bool loaded = editor->loadProjectFile (file);
        return Outcome { loaded, editor->getStatusText(), harness.processor->liveModel.getSectionedProject().sections.front().name };
    };

    const auto few = load (3), many = load (9000), absurd = load (20000);
    EXPECT_TRUE (few.loaded) << few.status.toStdString() << ": members the envelope does not know are no fault";
    EXPECT_EQ (few.section, "Saved Section");
    EXPECT_EQ (many.loaded, few.loaded);
    EXPECT_EQ (many.status, few.status);
    EXPECT_EQ (many.section, few.section);

    EXPECT_FALSE (absurd.loaded);
    EXPECT_EQ (absurd.section, "Changed") << "the song stays as it was";
    const auto unparsable = getProjectsFolder().getChildFile ("Broken.json");
    ASSERT_TRUE (unparsable.replaceWithText ("{\"format\": "));
    EXPECT_FALSE (editor->loadProjectFile (unparsable));
    EXPECT_EQ (absurd.status, editor->getStatusText()) << "refused as a file that does not parse";

    harness.processor->editorBeingDeleted (editor.get());
    editor.reset();
    DravoTest::handlePostedMessages();
}
