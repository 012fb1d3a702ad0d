// What the window's edits tell the host: an edit of the song marks the host's project unsaved
// (JUCE's VST3 wrapper turns the processor's notice into the host's setDirty), while opening the
// window and following the played section under Auto-Advance tell it nothing.

#include "tests/editor/SongActionsWindow.h"
#include "tests/support/HostDirtyCounter.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

const auto verseBeat = patternWith ("Beat", { { 0, "x...x...x...x..." } });
const auto chorusBeat = patternWith ("Back", { { 1, "x...x...x...x..." } });

class HostDirtyWindowTest : public DravoTest::SongActionsWindow
{
protected:
    // Every timer of the instance, the host-state comparison's 250 ms one too, has run twice.
    static void letTimersRun() { EXPECT_TRUE (DravoTest::pumpTimerRounds (250, 2)); }

    // A song of a verse and a chorus that the host has as it is: the notices of setting it up
    // are not counted.
    std::unique_ptr<HostDirtyCounter> loadSongTheHostHas()
    {
        loadSong ({ sectionWith ("Verse", { verseBeat }), sectionWith ("Chorus", { chorusBeat }) });
        letTimersRun();
        return std::make_unique<HostDirtyCounter> (processor());
    }
};
} // namespace

TEST_F (HostDirtyWindowTest, AGridEditTellsTheHostOnceAndOpeningTheWindowNothing)
{
    const auto notices = loadSongTheHostHas();
    openWindow();
    letTimersRun();
    EXPECT_EQ (notices->count(), 0) << "opening the window";

    const auto before = model().getSectionedProject().sections[0].sequence.patterns[0];
    clickAt (gridCell (0, 1));
    ASSERT_NE (model().getSectionedProject().sections[0].sequence.patterns[0].instruments, before.instruments)
        << "the edit reached the song";
    EXPECT_TRUE (DravoTest::pumpUntil ([&] { return notices->count() > 0; })) << "a grid edit";
    letTimersRun();
    EXPECT_EQ (notices->count(), 1) << "once for one edit";
}

TEST_F (HostDirtyWindowTest, ARenamedSectionTellsTheHost)
{
    const auto notices = loadSongTheHostHas();
    openWindow();

    auto& dialog = child<ChainNameOverlay> ("dravo-chain-name");
    chooseInMenu (stripMenus, tabPoint (1), "Rename");
    ASSERT_TRUE (dialog.isVisible());
    dialog.nameField.setText ("Hook");
    clickAt (inWindow (dialog.submitButton));
    ASSERT_EQ (sectionNames(), (std::vector<juce::String> { "Verse", "Hook" }));

    EXPECT_TRUE (DravoTest::pumpUntil ([&] { return notices->count() > 0; })) << "a section rename";
    letTimersRun();
    EXPECT_EQ (notices->count(), 1);
}

// Under Auto-Advance the window shows the section that plays: the active section, the selected
// slot and the grid move with playback, and none of that is news for the host.
TEST_F (HostDirtyWindowTest, FollowingThePlayedSectionTellsTheHostNothing)
{
    const auto notices = loadSongTheHostHas();
    processor().sectionParameter->setValueNotifyingHost (1.0f); // "Auto-Advance", after the sections
    openWindow();

    // One bar each; the last returns to the first.
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    harness.play (blockSize, blockSize);
    for (const auto& [section, grid] : { std::pair { "Chorus", chorusBeat }, std::pair { "Verse", verseBeat } })
    {
        SCOPED_TRACE (section);
        harness.play (samplesPerBar, blockSize);
        EXPECT_TRUE (DravoTest::pumpUntil ([&] { return selectedSectionName() == section; })) << "the window follows";
        EXPECT_EQ (model().getLivePattern().instruments, grid.instruments);
        letTimersRun();
    }
    EXPECT_EQ (notices->count(), 0) << "playing";
}

// The host's automation moves the knobs and the fill while the window is open: the window stores
// them into the song as they move, which follows parameters the host holds itself and is no news to
// it. An edit of the user's afterwards is still told.
TEST_F (HostDirtyWindowTest, HostAutomationFollowedIntoTheSongTellsTheHostNothing)
{
    const auto notices = loadSongTheHostHas();
    openWindow();
    harness.playHead.playing = true;
    harness.moveTo (0.0);

    auto& humanize = *processor().parameters.getParameter ("humanize");
    auto& fill = *processor().parameters.getParameter ("fillMode");
    for (const float amount : { 0.25f, 0.5f, 0.75f })
    {
        humanize.setValueNotifyingHost (amount);
        fill.setValueNotifyingHost (fill.getValue() > 0.5f ? 0.0f : 1.0f);
        harness.play (blockSize, blockSize);
        EXPECT_TRUE (DravoTest::pumpUntil ([&] {
            return std::abs (model().getActiveSection().knobs[SongMode::humanizeKnob] - amount) < 0.001f
                && model().isFillMode() == (fill.getValue() > 0.5f);
        })) << "the window stores the automation into the song";
        letTimersRun();
    }
    EXPECT_EQ (notices->count(), 0) << "automation";

    clickAt (gridCell (2, 3));
    EXPECT_TRUE (DravoTest::pumpUntil ([&] { return notices->count() > 0; })) << "a grid edit after the automation";
}
