// The window's undo history through its keys: Ctrl+Z and Ctrl+Shift+Z walk the recorded edits
// (grid gestures, knob turns, the fill), one user action is one step, the history is bounded, and
// the keys are the window's only while nothing covers it.

#include "tests/editor/EditStateWindow.h"

#include "engine/processor/ParameterIds.h"
#include "tests/support/InstanceWithBridge.h"
#include "views/SongJsonOverlay.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

class UndoHistoryTest : public DravoTest::EditStateWindow
{
public:
    void loadBeat()
    {
        auto section = sectionWith ("Verse",
                                    { patternWith ("Beat", { { 0, "x...x...x...x..." }, { 4, "..x...x...x...x." } }),
                                      patternWith ("Fill", { { 1, "....x.......x..." } }) });
        section.knobs[SongMode::driftKnob] = 0.3f;
        loadSong ({ section });
        automate (Dravo::ParameterIds::drift, 0.3f);
    }

    std::map<int, std::string> liveSteps() { return model().getLivePattern().instruments; }

    juce::Point<float> knobCentre (const char* id) { return inWindow (child<juce::Slider> (juce::String (id) + "-knob")); }

    // Two one-bar sections, kicks then snares, the verse in the grid; the header's parameters as a
    // fresh instance has them (the processor outlives the windows of a table's cases).
    void loadVerseAndChorus()
    {
        for (const auto* id :
             { Dravo::ParameterIds::humanize, Dravo::ParameterIds::drift, Dravo::ParameterIds::chaos, Dravo::ParameterIds::muteBD })
            automate (id, 0.0f);
        automate (Dravo::ParameterIds::speed, 2.0f);
        processor().sectionParameter->setValueNotifyingHost (0.0f);
        {
            const juce::ScopedLock stateLock (processor().editorStateLock);
            processor().projectEdited = false;
            processor().dirtyProjectBaseline.reset();
        }
        loadSong ({ sectionWith ("Verse", { patternWith ("Beat", { { 0, "x...x...x...x..." } }) }),
                    sectionWith ("Chorus", { patternWith ("Back", { { 1, "x...x...x...x..." } }) }) });
    }

    juce::Button& autoAdvanceButton() { return child<juce::Button> ("auto-advance"); }

    // The song's playback mode, the button as the window's refresh leaves it, the Section
    // parameter that the audio thread follows, and what a save would store.
    std::string playbackShown()
    {
        DravoTest::pumpTimerRounds (33, 2);
        const auto saved = processor().exportPortableProject();
        return std::string (model().getSectionedProject().sectionPlaybackMode == SongMode::advanceSections ? "song advances" : "song loops")
            + (autoAdvanceButton().getToggleState() ? ", button lit" : ", button dark") + ", Section step "
            + std::to_string (processor().sectionParameter->getIndex()) + ", saved "
            + saved["sectionPlaybackMode"].toString().toStdString();
    }

    // The song's playback mode as an assistant reads it: get_json through the instance's bridge.
    std::string modeOverMcp()
    {
        DravoTest::BridgeRequests bridge (processor());
        bridge.requests = bridgeRequests++; // each request its own id, or the bridge answers from its memory
        const auto answer = bridge.send ("get_json");
        EXPECT_TRUE ((bool) answer["ok"]) << juce::JSON::toString (answer);
        return answer["project"]["sectionPlaybackMode"].toString().toStdString();
    }
    int bridgeRequests = 0;

    // Write and Revert enabled: the window counts the song as edited.
    bool writeAndRevertOffered() { return writeButton().isEnabled() && revertButton().isEnabled(); }

    // Whether the chorus's snares sound in the second bar played from the song's start; the host
    // stops afterwards, as a user stops to edit.
    bool chorusFollowsVerse()
    {
        harness.playHead.playing = true;
        const bool heard = ! stepsHeardInBar (1, model().getInstrumentNote (1)).empty();
        harness.playHead.playing = false;
        harness.play (blockSize, blockSize);
        DravoTest::pumpTimerRounds (33, 2);
        return heard;
    }
};
} // namespace

//==================================================================================================
TEST_F (UndoHistoryTest, UndoAndRedoWalkGridEditsWithTheirStatuses)
{
    loadBeat();
    openWindow();
    const auto before = liveSteps();
    const auto songBefore = songSteps();

    clickAt (gridCell (2, 3));
    const auto edited = liveSteps();
    const auto songEdited = songSteps();
    ASSERT_NE (edited, before);

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_EQ (songSteps(), songBefore) << "the chain is restored too";
    EXPECT_EQ (songRow().chain.patterns[0].instruments, before) << "the song row shows the restored chain";
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::drift), 0.3f) << "the knobs show the section's values";
    EXPECT_EQ (editor->getStatusText(), "Status: Pattern undone");

    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), edited);
    EXPECT_EQ (songSteps(), songEdited);
    EXPECT_EQ (editor->getStatusText(), "Status: Pattern redone");

    // A redone edit can be undone again, as often as the user likes.
    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), edited);

    // A new edit after an undo leaves nothing to redo.
    EXPECT_TRUE (ctrlKey ('z'));
    clickAt (gridCell (3, 9));
    const auto newEdit = liveSteps();
    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), newEdit);
}

TEST_F (UndoHistoryTest, SixtyFiveEditsLeaveTheFirstBeyondReach)
{
    loadSong ({ sectionWith ("Verse", { patternWith ("Beat", { { 0, "x..............." } }) }) });
    openWindow();

    std::vector<std::map<int, std::string>> after;
    for (int edit = 0; edit < 65; ++edit)
    {
        const int cell = edit + 1; // row 0, column 0 already has its step
        clickAt (gridCell (cell / 16, cell % 16));
        after.push_back (liveSteps());
    }
    ASSERT_NE (after[0], after[1]);

    for (int undo = 0; undo < 64; ++undo)
        ASSERT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), after[0]) << "64 steps back is the state after the first edit";

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (liveSteps(), after[0]) << "the first edit can no longer be undone";

    for (int redo = 0; redo < 64; ++redo)
        ASSERT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (liveSteps(), after.back());
}

// A knob drag is one step however many values it passes; a change counts in whole percents.
TEST_F (UndoHistoryTest, AKnobTurnIsOneStepUnlessItEndsWhereItBegan)
{
    struct Case
    {
        const char* what;
        std::vector<float> dragOffsets; // vertical, in window pixels; empty: the host moves it to `hostValue`
        float hostValue;
        bool recorded;
        const char* knob = Dravo::ParameterIds::drift;
    };
    const Case cases[] = {
        { "a drag up", { -10.0f, -25.0f, -40.0f }, 0.0f, true },
        { "a drag up and back", { -10.0f, -40.0f, -20.0f, 0.0f }, 0.0f, false },
        { "the host by one percent", {}, 0.31f, false },
        { "humanize dragged up", { -10.0f, -25.0f, -40.0f }, 0.0f, true, Dravo::ParameterIds::humanize },
        { "chaos dragged up", { -10.0f, -25.0f, -40.0f }, 0.0f, true, Dravo::ParameterIds::chaos },
        { "speed dragged up", { -10.0f, -25.0f, -40.0f }, 0.0f, true, Dravo::ParameterIds::speed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadBeat();
        openWindow();
        const auto start = knobCentre (c.knob);
        const float before = plainValue (c.knob);

        if (c.dragOffsets.empty())
            automate (c.knob, c.hostValue);
        else
        {
            std::vector<juce::Point<float>> path { start };
            for (auto offset : c.dragOffsets)
                path.push_back (start.translated (0.0f, offset));
            dragThrough (path);
        }
        const float turned = plainValue (c.knob);
        const bool byHost = c.dragOffsets.empty();
        EXPECT_EQ (std::abs (turned - before) > 0.001f, c.recorded || byHost) << turned;

        // The host's move is no step: Ctrl+Z leaves the knob where the host put it.
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_FLOAT_EQ (plainValue (c.knob), byHost ? turned : before);
        const std::map<juce::String, juce::String> changes { { Dravo::ParameterIds::drift, "Drift change" },
                                                             { Dravo::ParameterIds::humanize, "Humanize change" },
                                                             { Dravo::ParameterIds::chaos, "Chaos change" },
                                                             { Dravo::ParameterIds::speed, "Speed change" } };
        if (c.recorded)
            EXPECT_EQ (editor->getStatusText(), "Status: " + changes.at (c.knob) + " undone") << "it names the knob's change";
        else
            EXPECT_FALSE (editor->getStatusText().endsWith (" undone") || editor->getStatusText() == "Status: Undone");
        EXPECT_FALSE (projectEdited());
        closeWindow();
    }
}

// The fill is the host's switch: no undo step of its own, and an undo of the musician's grid edit
// restores the pattern under the fill, which stays on as the host left it.
TEST_F (UndoHistoryTest, TheHostsFillIsNoStepAndStaysOverAnUndo)
{
    loadBeat();
    openWindow();
    const auto before = liveSteps();

    automate (Dravo::ParameterIds::fillMode, 1.0f);
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return model().isFillMode(); }));
    const auto filled = liveSteps();
    ASSERT_NE (filled, before);
    EXPECT_FALSE (projectEdited());

    clickAt (gridCell (1, 1));
    ASSERT_NE (liveSteps(), filled);
    EXPECT_TRUE (projectEdited());

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_TRUE (model().isFillMode());
    EXPECT_EQ (liveSteps(), filled) << "the grid edit is taken back, the fill stays";
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::fillMode), 1.0f);
    EXPECT_EQ (songSteps()[0][0], filled);
    EXPECT_FALSE (projectEdited());

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_TRUE (model().isFillMode()) << "nothing older: the host's fill is no step";
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::fillMode), 1.0f);

    automate (Dravo::ParameterIds::fillMode, 0.0f);
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return ! model().isFillMode(); }));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_EQ (songSteps()[0][0], before);
    EXPECT_FALSE (projectEdited());
}

TEST_F (UndoHistoryTest, OnlyCtrlWithoutAltWalksTheHistory)
{
    using MK = juce::ModifierKeys;
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool taken, undone;
    };
    const Case cases[] = {
        { "Ctrl+z", juce::KeyPress ('z', MK::ctrlModifier, 0), true, true },
        { "Ctrl+Z", juce::KeyPress ('Z', MK::ctrlModifier, 0), true, true },
        { "Ctrl+Alt+Z", juce::KeyPress ('Z', MK (MK::ctrlModifier | MK::altModifier), 0), false, false },
        { "Shift+Z", juce::KeyPress ('Z', MK::shiftModifier, 'Z'), false, false },
        { "Z", juce::KeyPress ('z', {}, 'z'), false, false },
    };

    loadBeat();
    openWindow();
    const auto before = liveSteps();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickAt (gridCell (5, 5));
        const auto edited = liveSteps();

        EXPECT_EQ (key (c.key), c.taken);
        EXPECT_EQ (liveSteps(), c.undone ? before : edited);
        if (! c.undone)
            ctrlKey ('z');
        ASSERT_EQ (liveSteps(), before);
    }

    // Redo with Alt held does nothing either.
    clickAt (gridCell (5, 5));
    const auto edited = liveSteps();
    ctrlKey ('z');
    EXPECT_FALSE (key (juce::KeyPress ('Z', MK (MK::ctrlModifier | MK::shiftModifier | MK::altModifier), 0)));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_TRUE (ctrlKey ('Z', true));
    EXPECT_EQ (liveSteps(), edited);
}

TEST_F (UndoHistoryTest, TheWelcomeCardTakesEveryKeyUntilContinued)
{
    loadBeat();
    openWindow (false);
    auto& welcome = child<zavrok::WelcomeDialog> ("dravo-welcome");
    ASSERT_TRUE (welcome.isVisible());

    turnKnob (Dravo::ParameterIds::drift, 0.6f);
    ASSERT_TRUE (projectEdited());

    for (const auto& keyPress :
         { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0),
           juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('q', {}, 'q') })
        EXPECT_TRUE (editor->keyPressed (keyPress)) << keyPress.getTextDescription();
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::drift), 0.6f);
    EXPECT_TRUE (projectEdited());

    welcome.getConsentToggle().setToggleState (false, juce::dontSendNotification);
    clickAt (inWindow (welcome.getContinueButton()));
    ASSERT_FALSE (welcome.isVisible());
    editor->grabKeyboardFocus();

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::drift), 0.3f);
    EXPECT_FALSE (projectEdited());
}

//==================================================================================================
// After a grid edit, each header control's action is one undo step of its own: Ctrl+Z takes back
// that action alone and the control shows the song as it was; Ctrl+Shift+Z brings it back. A row
// mute is the host's parameter, not part of the song: undo passes it by.
TEST_F (UndoHistoryTest, EachHeaderActionIsItsOwnStepAndTheControlsShowTheRestoredSong)
{
    const auto knobShown = [this] (const char* id) {
        return [this, id] {
            return std::to_string (plainValue (id)) + " reads " + child<juce::Label> (juce::String (id) + "-value").getText().toStdString();
        };
    };
    const auto knobDrag = [this] (const char* id) {
        return [this, id] {
            const auto start = knobCentre (id);
            dragThrough ({ start, start.translated (0.0f, -10.0f), start.translated (0.0f, -40.0f) });
        };
    };

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<std::string()> shown;
        bool ownStep;
    };
    const Case cases[] = {
        { "Auto-Advance on", [this] { clickAt (inWindow (autoAdvanceButton())); }, [this] { return playbackShown(); }, true },
        { "speed knob dragged", knobDrag (Dravo::ParameterIds::speed), knobShown (Dravo::ParameterIds::speed), true },
        { "humanize knob dragged", knobDrag (Dravo::ParameterIds::humanize), knobShown (Dravo::ParameterIds::humanize), true },
        { "chaos knob dragged", knobDrag (Dravo::ParameterIds::chaos), knobShown (Dravo::ParameterIds::chaos), true },
        { "kick muted", [this] { clickAt (inWindow (child<juce::Button> ("mute-0"))); },
          [this] { return std::to_string (plainValue (Dravo::ParameterIds::muteBD)); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadVerseAndChorus();
        openWindow();
        const auto stepsBefore = liveSteps();
        clickAt (gridCell (2, 3));
        const auto stepped = liveSteps();
        ASSERT_NE (stepped, stepsBefore);

        const auto shownBefore = c.shown();
        c.act();
        const auto shownAfter = c.shown();
        ASSERT_NE (shownAfter, shownBefore);

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (c.shown(), c.ownStep ? shownBefore : shownAfter);
        EXPECT_EQ (liveSteps(), c.ownStep ? stepped : stepsBefore) << "one undo takes back one action";

        EXPECT_TRUE (ctrlKey ('z', true));
        EXPECT_EQ (c.shown(), shownAfter);
        EXPECT_EQ (liveSteps(), stepped);
        closeWindow();
    }
}

// Undo and redo of Auto-Advance move the Section parameter with the song's mode, so what plays
// agrees with the button and with what a save stores.
TEST_F (UndoHistoryTest, AnUndoneAutoAdvanceRepeatsTheSectionAndARedoneOneAdvancesAgain)
{
    loadVerseAndChorus();
    openWindow();
    ASSERT_FALSE (chorusFollowsVerse());

    clickAt (inWindow (autoAdvanceButton()));
    ASSERT_EQ (playbackShown(), "song advances, button lit, Section step 2, saved advanceSections");
    ASSERT_TRUE (chorusFollowsVerse());

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (playbackShown(), "song loops, button dark, Section step 0, saved loopSection");
    EXPECT_FALSE (chorusFollowsVerse());

    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (playbackShown(), "song advances, button lit, Section step 2, saved advanceSections");
    EXPECT_TRUE (chorusFollowsVerse());
}

//==================================================================================================
// The Auto-Advance toggle counts for the edited state as its undo does, and Revert goes back to the
// song as the window showed it when it was last clean: after each sequence of clicks and keys the
// song (as an assistant reads it), the button, the Section parameter, what a save stores and what
// plays agree, and Write and Revert are offered exactly when the song differs from that.
TEST_F (UndoHistoryTest, AutoAdvanceUndoRedoWriteAndRevertLeaveTheSongAsTheWindowShowsIt)
{
    const std::map<std::string, std::function<void()>> actions = {
        { "toggle", [this] { clickAt (inWindow (autoAdvanceButton())); } }, { "undo", [this] { EXPECT_TRUE (ctrlKey ('z')); } },
        { "redo", [this] { EXPECT_TRUE (ctrlKey ('z', true)); } },          { "write", [this] { clickAt (inWindow (writeButton())); } },
        { "revert", [this] { clickAt (inWindow (revertButton())); } },
    };
    const std::string loops = "song loops, button dark, Section step 0, saved loopSection";
    const std::string advances = "song advances, button lit, Section step 2, saved advanceSections";

    const struct
    {
        std::vector<std::string> steps;
        bool advancing;
        bool edited;
    } cases[] = {
        { { "toggle" }, true, true },
        { { "toggle", "toggle" }, false, false },
        { { "toggle", "undo" }, false, false },
        { { "toggle", "undo", "revert" }, false, false },
        { { "toggle", "undo", "redo" }, true, true },
        { { "toggle", "undo", "redo", "revert" }, false, false },
        { { "toggle", "revert" }, false, false },
        { { "toggle", "write" }, true, false },
        { { "toggle", "write", "undo" }, false, true },
        { { "toggle", "write", "undo", "revert" }, true, false },
        { { "toggle", "write", "undo", "write" }, false, false },
        { { "toggle", "write", "toggle", "revert" }, true, false },
    };

    for (const auto& c : cases)
    {
        std::string sequence;
        for (const auto& step : c.steps)
            sequence += step + " ";
        SCOPED_TRACE (sequence);

        loadVerseAndChorus();
        openWindow();
        ASSERT_EQ (playbackShown(), loops);
        for (const auto& step : c.steps)
            actions.at (step)();

        EXPECT_EQ (playbackShown(), c.advancing ? advances : loops);
        EXPECT_EQ (modeOverMcp(), c.advancing ? "advanceSections" : "loopSection");
        EXPECT_EQ (writeAndRevertOffered(), c.edited);
        EXPECT_EQ (projectEdited(), c.edited) << "the host's state keeps what the window shows";
        EXPECT_EQ (chorusFollowsVerse(), c.advancing) << "what plays";
        closeWindow();
    }
}

// The host's "Section" moved onto Auto-Advance sets the song's mode as the button does; moved back
// onto a section, the song loops again. What an assistant reads, a save stores and the window shows
// is what plays, with the window open or closed; but the host's choice is no edit of the
// musician's: no undo step, no Write or Revert, and Revert keeps it.
TEST_F (UndoHistoryTest, TheHostsAutoAdvanceIsTheSongsModeButNoEdit)
{
    const std::string loops = "song loops, button dark, Section step 0, saved loopSection";
    const std::string advances = "song advances, button lit, Section step 2, saved advanceSections";
    const auto hostChooses = [this] (float value) {
        processor().sectionParameter->setValueNotifyingHost (value);
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2));
    };

    // The window open.
    loadVerseAndChorus();
    openWindow();
    hostChooses (1.0f);
    EXPECT_EQ (playbackShown(), advances);
    EXPECT_EQ (modeOverMcp(), "advanceSections");
    EXPECT_FALSE (writeAndRevertOffered());
    EXPECT_TRUE (chorusFollowsVerse());

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (playbackShown(), advances) << "the host's choice is no undo step";
    EXPECT_FALSE (writeAndRevertOffered());

    // A musician's edit afterwards is one; Revert takes it back and keeps the host's mode.
    clickAt (gridCell (2, 3));
    EXPECT_TRUE (writeAndRevertOffered());
    clickAt (inWindow (revertButton()));
    EXPECT_EQ (playbackShown(), advances);
    EXPECT_EQ (modeOverMcp(), "advanceSections");

    hostChooses (0.0f);
    EXPECT_EQ (playbackShown(), loops) << "a section chosen by the host loops";
    EXPECT_FALSE (writeAndRevertOffered());
    EXPECT_FALSE (chorusFollowsVerse());
    closeWindow();

    // The window closed: the processor follows, the host's state keeps the mode without an edit,
    // and a window opened later offers no Revert.
    loadVerseAndChorus();
    hostChooses (1.0f);
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return model().getSectionedProject().sectionPlaybackMode == SongMode::advanceSections; }));
    EXPECT_EQ (modeOverMcp(), "advanceSections");
    EXPECT_FALSE (projectEdited());
    EXPECT_TRUE (chorusFollowsVerse());
    juce::MemoryBlock state;
    processor().getStateInformation (state);

    loadVerseAndChorus();
    processor().setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (modeOverMcp(), "advanceSections") << "the host's project reopened";

    openWindow();
    EXPECT_EQ (playbackShown(), advances);
    EXPECT_FALSE (writeAndRevertOffered());
    EXPECT_FALSE (projectEdited());
}

// A song applied from the JSON panel plays in the mode its text names, like any other edit of the
// mode: Ctrl+Z and Revert take it back with the Section parameter.
TEST_F (UndoHistoryTest, ASongAppliedAsJsonPlaysInItsOwnMode)
{
    const std::string loops = "song loops, button dark, Section step 0, saved loopSection";
    const std::string advances = "song advances, button lit, Section step 2, saved advanceSections";
    const auto applyShownSongWith = [this] (const char* from, const char* to) {
        clickAt (inWindow (child<juce::TextButton> ("json-button")));
        auto& panel = child<SongJsonOverlay> ("dravo-json-import");
        ASSERT_TRUE (panel.isVisible());
        const auto text = panel.jsonEditor.getText();
        ASSERT_TRUE (text.contains (from)) << text;
        panel.jsonEditor.setText (text.replace (from, to), juce::dontSendNotification);
        clickAt (inWindow (panel.applyButton));
        ASSERT_FALSE (panel.isVisible());
    };

    loadVerseAndChorus();
    openWindow();
    applyShownSongWith ("\"loopSection\"", "\"advanceSections\"");
    EXPECT_EQ (playbackShown(), advances);
    EXPECT_EQ (modeOverMcp(), "advanceSections");
    EXPECT_TRUE (writeAndRevertOffered());
    EXPECT_TRUE (chorusFollowsVerse());

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (playbackShown(), loops);
    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (playbackShown(), advances);
    clickAt (inWindow (revertButton()));
    EXPECT_EQ (playbackShown(), loops);
    EXPECT_FALSE (writeAndRevertOffered());
}
