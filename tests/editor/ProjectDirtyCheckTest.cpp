// The window's unsaved-project mark for song changes it did not make itself (the MCP bridge, a
// JSON apply, a host's state): the song text is compared with the saved one only after the song
// changed, so each of these must still reach the mark through the refresh timer, and putting the
// saved song back must clear it again.

#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/song/SongJsonKeys.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/support/WindowTestSupport.h"
#include "views/ProjectFiles.h"
#include "views/ProjectLibraryOverlay.h"

#include <gtest/gtest.h>

namespace
{
ProjectLibraryOverlay* findLibrary (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* library = dynamic_cast<ProjectLibraryOverlay*> (child))
            return library;
        if (auto* found = findLibrary (*child))
            return found;
    }
    return nullptr;
}

struct OutsideChange
{
    const char* name;
    std::function<void (DravoAudioProcessor&)> apply;
};

class ProjectDirtyCheckTest : public ::testing::TestWithParam<OutsideChange>
{
protected:
    void SetUp() override
    {
        processor().telemetryClient.markWelcomeShown();

        // Two sections, so that the active one can move.
        auto song = processor().liveModel.getSectionedProject();
        auto second = song.sections.front();
        second.name = "Chorus";
        song.sections.push_back (second);
        processor().liveModel.setSectionedProject (song);

        editor.reset (dynamic_cast<DravoAudioProcessorEditor*> (processor().createEditor()));
        ASSERT_NE (editor, nullptr);
        library = findLibrary (*editor);
        ASSERT_NE (library, nullptr);

        // The library marks only a current project, one saved or loaded in this window.
        ASSERT_EQ (editor->saveProject ("Song", {}, projectFileForName (getProjectsFolder(), "Song"), false), juce::String());
        savedSong = processor().liveModel.getSectionedProject();
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor().editorBeingDeleted (editor.get());
        editor.reset();
        DravoTest::handlePostedMessages();
    }

    DravoAudioProcessor& processor() { return *harness.processor; }

    // What the timer last showed in the library, once it shows `dirty`.
    bool markBecomes (bool dirty)
    {
        return DravoTest::pumpUntil ([&] { return library->currentProjectDirty == dirty; });
    }

    DravoTest::Harness harness;
    SongMode::SectionedProject savedSong;
    std::unique_ptr<DravoAudioProcessorEditor> editor;
    ProjectLibraryOverlay* library = nullptr;
};

TEST_P (ProjectDirtyCheckTest, TheMarkFollowsTheChangeAndClearsWhenTheSavedSongReturns)
{
    ASSERT_TRUE (markBecomes (false));
    // Past a check with the song unchanged: the window checks at most every 500 ms of the
    // millisecond counter, from its refresh timer.
    const auto unchangedSince = juce::Time::getMillisecondCounter();
    DravoTest::pumpUntil ([unchangedSince] { return juce::Time::getMillisecondCounter() - unchangedSince > 500; });
    EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2));
    EXPECT_FALSE (library->currentProjectDirty);

    GetParam().apply (processor());
    EXPECT_TRUE (markBecomes (true)) << "the timer's check sees the new song";
    EXPECT_TRUE (editor->isProjectDirty());

    processor().liveModel.setSectionedProject (savedSong);
    EXPECT_TRUE (markBecomes (false)) << "the same text as saved is clean again";
    EXPECT_FALSE (editor->isProjectDirty());

    // Each change after a comparison is compared again.
    GetParam().apply (processor());
    EXPECT_TRUE (markBecomes (true));
}

const OutsideChange outsideChanges[] = {
    { "ActiveSectionMoves", [] (DravoAudioProcessor& p) { ASSERT_TRUE (p.liveModel.setActiveSectionIndex (1)); } },
    { "ChainGainsAPattern",
      [] (DravoAudioProcessor& p) {
          auto chain = p.liveModel.getActiveSectionPatterns();
          auto extra = chain.patterns.front();
          extra.name = "Extra";
          chain.patterns.push_back (extra);
          p.liveModel.setActiveSectionPatterns (chain);
      } },
    { "WholeProjectApplied",
      [] (DravoAudioProcessor& p) {
          auto project = p.exportPortableProject();
          project.getProperty (SongMode::Keys::sections, {})[0].getDynamicObject()->setProperty (SongMode::Keys::name, "Verse");
          ASSERT_TRUE (p.applyPortableProject (project).wasOk());
      } },
};

INSTANTIATE_TEST_SUITE_P (SongChanges, ProjectDirtyCheckTest, ::testing::ValuesIn (outsideChanges),
                          [] (const ::testing::TestParamInfo<OutsideChange>& change) { return std::string (change.param.name); });
} // namespace
