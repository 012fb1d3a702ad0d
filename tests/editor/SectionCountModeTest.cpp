// Adding, duplicating and deleting sections in the window, and undoing and redoing that, changes
// the number of sections the Section parameter's steps are read against: the song's playback mode,
// the Auto-Advance button at every refresh, the undo history and what the audio thread plays all
// stay in the mode the song had, stopped or playing.

#include "tests/editor/SongActionsWindow.h"

#include <tuple>

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

// A timer that counts its calls: the window's 33 ms refresh has run before each of them.
struct RefreshProbe : juce::Timer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

enum class Mode
{
    loops,
    advancesByButton, // the button's Auto-Advance: the parameter's last step
    advancesByHost // the host's: the first step past the sections, as a host's list offers it
};

class SectionCountWindow : public DravoTest::SongActionsWindow
{
protected:
    // One-bar sections, each with a pattern of its own.
    void loadSections (int count)
    {
        std::vector<SongMode::Section> sections;
        for (int i = 0; i < count; ++i)
            sections.push_back (
                sectionWith ("S" + juce::String (i + 1), { patternWith ("P" + std::to_string (i + 1), { { i, "x..............." } }) }));
        loadSong (std::move (sections));
    }

    bool buttonLit() { return child<juce::Button> ("auto-advance").getToggleState(); }
    bool songAdvances() { return model().getSectionedProject().sectionPlaybackMode == SongMode::advanceSections; }
    bool parameterAdvances() { return processor().sectionParameter->getIndex() >= model().getNumSections(); }

    // The button, the song's mode and the parameter as one text, so a failure shows all three.
    std::string shown()
    {
        return std::string (buttonLit() ? "button lit" : "button dark") + (songAdvances() ? ", song advances" : ", song loops")
            + (parameterAdvances() ? ", Section on Auto-Advance" : ", Section on a section");
    }

    // Runs the window's refresh a few times over, looking at it after every message the loop
    // handles: a state that shows for a single refresh is seen.
    void expectModeAtEveryRefresh (bool advances, const std::string& when)
    {
        const auto expected
            = advances ? "button lit, song advances, Section on Auto-Advance" : "button dark, song loops, Section on a section";
        std::vector<std::string> seen;
        const auto look = [&] {
            if (const auto now = shown(); now != expected && (seen.empty() || seen.back() != now))
                seen.push_back (now);
        };
        look();
        RefreshProbe probe;
        probe.startTimer (34);
        EXPECT_TRUE (DravoTest::pumpUntil ([&] {
            look();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            look();
            return probe.calls >= 2;
        })) << "the window's refresh ran";
        EXPECT_TRUE (seen.empty()) << when << ": expected " << expected << ", also saw " << ::testing::PrintToString (seen);
    }

    // The host plays two one-bar sections' worth of blocks: after the first block (where a section
    // the window chose starts), a looping song stays on one section, an advancing song of several
    // sections moves on.
    void expectPlaybackMode (bool advances, const std::string& when)
    {
        harness.play (blockSize, blockSize);
        std::vector<int> played;
        for (juce::int64 done = 0; done < 2 * samplesPerBar; done += blockSize)
        {
            harness.play (blockSize, blockSize);
            if (played.empty() || played.back() != processor().playheadSection.load())
                played.push_back (processor().playheadSection.load());
        }
        if (! advances)
        {
            EXPECT_EQ (played.size(), 1u) << when << ": sections played " << ::testing::PrintToString (played);
        }
        else if (model().getNumSections() > 1)
        {
            EXPECT_GT (played.size(), 1u) << when << ": sections played " << ::testing::PrintToString (played);
        }
    }

    void expectMode (bool advances, bool playing, const std::string& when)
    {
        expectModeAtEveryRefresh (advances, when);
        if (playing)
        {
            expectPlaybackMode (advances, when);
            expectModeAtEveryRefresh (advances, when + ", played on");
        }
    }
};

// The song's mode and whether the host plays.
using Setting = std::tuple<Mode, bool>;

class SectionCountModeTest : public SectionCountWindow, public ::testing::WithParamInterface<Setting>
{};
} // namespace

//==================================================================================================
// Each action is one undo step that Ctrl+Z takes back and Ctrl+Shift+Z brings again, and neither
// the action nor its undo or redo ever shows, records or plays another playback mode.
TEST_P (SectionCountModeTest, SectionsAddedAndDeletedKeepThePlaybackMode)
{
    const auto [mode, playing] = GetParam();
    const bool advances = mode != Mode::loops;

    struct Action
    {
        const char* name;
        int fewestSections;
        std::function<void()> act;
    };
    const Action actions[] = {
        { "+", 1,
          [this, advances] {
              clickAt (addAreaPoint());
              ASSERT_TRUE (browser().isVisible());
              expectModeAtEveryRefresh (advances, "the browser open for the added section");
              chooseInBrowser (juce::String (model().patternLibrary.front().name));
          } },
        { "duplicate the first", 1, [this] { chooseInMenu (stripMenus, tabPoint (0), "Duplicate"); } },
        { "duplicate the last", 1, [this] { chooseInMenu (stripMenus, tabPoint (model().getNumSections() - 1), "Duplicate"); } },
        { "delete the last", 2,
          [this] {
              chooseInMenu (stripMenus, tabPoint (model().getNumSections() - 1), "Delete Section");
              clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton));
          } },
        { "delete the first", 2,
          [this] {
              chooseInMenu (stripMenus, tabPoint (0), "Delete Section");
              clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton));
          } },
    };

    for (const int count : { 1, 2, 3 })
        for (const auto& action : actions)
        {
            if (count < action.fewestSections)
                continue;
            SCOPED_TRACE (std::string (action.name) + ", " + std::to_string (count) + " sections");
            loadSections (count);
            harness.playHead.playing = playing;
            harness.moveTo (0.0);
            harness.play (blockSize, blockSize);
            openWindow();
            // The last section is active, so that the actions that add one land past it.
            if (count > 1)
                clickAt (tabPoint (count - 1));
            if (mode == Mode::advancesByButton)
                clickAt (inWindow (child<juce::Button> ("auto-advance")));
            else if (mode == Mode::advancesByHost)
                processor().sectionParameter->setValueNotifyingHost ((float) count / (float) SectionParameter::maxChoosableSections);
            // The window has followed the host, and the section queued by the tab plays.
            ASSERT_TRUE (DravoTest::pumpUntil ([&] { return buttonLit() == advances && songAdvances() == advances; }));
            if (playing)
                harness.play (2 * samplesPerBar, blockSize);
            expectModeAtEveryRefresh (advances, "before");

            const auto before = songOutline();
            action.act();
            const auto after = songOutline();
            ASSERT_NE (after, before);
            expectMode (advances, playing, "after the action");

            EXPECT_TRUE (ctrlKey ('z'));
            EXPECT_EQ (songOutline(), before) << "one undo takes the action back";
            expectMode (advances, playing, "after the undo");

            EXPECT_TRUE (ctrlKey ('z', true));
            EXPECT_EQ (songOutline(), after) << "one redo brings it again";
            expectMode (advances, playing, "after the redo");

            EXPECT_TRUE (ctrlKey ('z'));
            EXPECT_EQ (songOutline(), before) << "nothing was recorded after the redo";

            closeWindow();
            stripMenus.shown.clear();
        }
}

INSTANTIATE_TEST_SUITE_P (Modes, SectionCountModeTest,
                          ::testing::Combine (::testing::Values (Mode::loops, Mode::advancesByButton, Mode::advancesByHost),
                                              ::testing::Bool()),
                          [] (const ::testing::TestParamInfo<Setting>& setting) {
                              const auto mode = std::get<0> (setting.param);
                              return std::string (mode == Mode::loops                  ? "Looping"
                                                      : mode == Mode::advancesByButton ? "AutoAdvanceFromTheButton"
                                                                                       : "AutoAdvanceFromTheHost")
                                  + (std::get<1> (setting.param) ? "Playing" : "Stopped");
                          });

// Revert to a song with fewer sections that loops, while Auto-Advance plays a section past its
// end: the song loops from then on, and the project is clean.
TEST_F (SectionCountWindow, RevertToASongWithFewerSectionsLoopsWhilePlaying)
{
    loadSections (2);
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    harness.play (blockSize, blockSize);
    openWindow();
    const auto before = songOutline();

    clickAt (addAreaPoint());
    chooseInBrowser (juce::String (model().patternLibrary.front().name));
    clickAt (inWindow (child<juce::Button> ("auto-advance")));
    harness.moveTo (0.0);
    harness.play (2 * samplesPerBar + blockSize, blockSize);
    ASSERT_EQ (processor().playheadSection.load(), 2) << "the added section plays";

    clickAt (inWindow (revertButton()));
    EXPECT_EQ (songOutline(), before);
    // The button goes out at the window's next refresh.
    EXPECT_TRUE (DravoTest::pumpUntil ([this] { return ! buttonLit(); }));
    expectMode (false, true, "after the revert");
    EXPECT_FALSE (projectEdited());
}
