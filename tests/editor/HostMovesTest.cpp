// The host's moves of its parameters ("Section" onto and off Auto-Advance, the knobs, the fill and
// the mutes) while the musician works in the window, or with the window closed: the song plays
// and holds them, but they are no edit of the musician's: no undo step, no edited mark, no Write or
// Revert, no question when a project is loaded; Ctrl+Z takes back the musician's own last action
// and moves a host parameter only where that action changed it.

#include "tests/editor/EditStateWindow.h"

#include "engine/processor/ParameterIds.h"
#include "views/ProjectDirtyOverlay.h"
#include "views/ProjectFiles.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;
namespace Ids = Dravo::ParameterIds;

class HostMovesTest : public DravoTest::EditStateWindow
{
public:
    // Three one-bar sections, each with knob settings of its own that the header's parameters
    // show for the first; "Section" on the first, nothing edited (the processor outlives the
    // windows of a table's cases).
    void loadThreeSections()
    {
        processor().sectionParameter->setValueNotifyingHost (0.0f);
        {
            const juce::ScopedLock stateLock (processor().editorStateLock);
            processor().projectEdited = false;
            processor().dirtyProjectBaseline.reset();
        }
        auto verse = sectionWith ("Verse", { patternWith ("Beat", { { 0, "x...x...x...x..." } }) });
        verse.knobs[SongMode::humanizeKnob] = 0.2f;
        verse.knobs[SongMode::driftKnob] = 0.1f;
        auto chorus = sectionWith ("Chorus", { patternWith ("Back", { { 1, "....x.......x..." } }) });
        chorus.knobs[SongMode::humanizeKnob] = 0.6f;
        auto bridge = sectionWith ("Bridge", { patternWith ("Hats", { { 4, "x.x.x.x.x.x.x.x." } }) });
        loadSong ({ verse, chorus, bridge });
        automate (Ids::humanize, 0.2f);
        automate (Ids::drift, 0.1f);
        automate (Ids::chaos, 0.0f);
        automate (Ids::speed, 2.0f);
        automate (Ids::fillMode, 0.0f);
        for (const auto* mute : Ids::mutes)
            automate (mute, 0.0f);
    }

    // The host's own move of "Section", as its automation makes it.
    void hostChoosesStep (int step)
    {
        auto& section = *processor().sectionParameter;
        section.setValueNotifyingHost (section.valueForIndex (step));
        DravoTest::handlePostedMessages();
    }
    static constexpr int autoAdvance = 3; // after the three sections

    // One bar played, and the window's refresh and the parameter followers run twice.
    void playBar()
    {
        harness.play (samplesPerBar, blockSize);
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2));
    }

    // The project saved to a file as the library's Save does.
    juce::File saveProject()
    {
        const auto file = projectFileForName (getProjectsFolder(), "Song");
        EXPECT_EQ (editor->saveProject ("Song", {}, file, true), juce::String());
        return file;
    }

    // The host's session saved after the project and opened again: a new instance of the plug-in
    // takes the host's state, and a new window opens on it.
    void reopenHostSession()
    {
        juce::MemoryBlock state;
        processor().getStateInformation (state);
        closeWindow();
        harness.processor->releaseResources();
        harness.processor = std::make_unique<DravoAudioProcessor>();
        harness.processor->setPlayHead (&harness.playHead);
        harness.processor->setRateAndBufferSizeDetails (harness.sampleRate, blockSize);
        harness.processor->prepareToPlay (harness.sampleRate, blockSize);
        processor().setStateInformation (state.getData(), (int) state.getSize());
        DravoTest::handlePostedMessages();
        openWindow();
    }

    // What the musician sees of unwritten edits: the edited flag (which the status line's notice
    // shows), Write and Revert, and the unsaved-project question that Load asks.
    std::string editedShown()
    {
        DravoTest::pumpTimerRounds (33, 2);
        std::string shown;
        if (projectEdited())
            shown += " flag";
        if (writeButton().isEnabled() || revertButton().isEnabled())
            shown += " write/revert";
        if (editor->isProjectDirty())
            shown += " load-asks";
        return shown.empty() ? "nothing" : shown.substr (1);
    }

    bool songAdvances() { return model().getSectionedProject().sectionPlaybackMode == SongMode::advanceSections; }

    // The host parameters as they stand: "Section" and the header's.
    std::vector<float> hostParameters()
    {
        std::vector<float> values { processor().sectionParameter->getValue() };
        for (const auto* id : { Ids::humanize, Ids::drift, Ids::chaos, Ids::speed, Ids::fillMode })
            values.push_back (plainValue (id));
        for (const auto* mute : Ids::mutes)
            values.push_back (plainValue (mute));
        return values;
    }
};
} // namespace

// The musician clicks one grid step; then the host's automation moves "Section" between the verse
// and Auto-Advance once a bar while the song plays and the window follows it. The one Ctrl+Z takes
// back the step and leaves every host parameter where the host left it; the song then is as saved.
TEST_F (HostMovesTest, AutomatedAutoAdvanceAfterOneStepLeavesThatStepTheOnlyUndo)
{
    struct Case
    {
        const char* what;
        int bars;
        bool sessionReopened;
    };
    const Case cases[] = { { "16 bars, ending on the verse", 16, false },
                           { "15 bars, ending on Auto-Advance", 15, false },
                           { "16 bars, in the host's session opened again after the save", 16, true },
                           { "15 bars, in the host's session opened again after the save", 15, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadThreeSections();
        openWindow();
        saveProject();
        if (c.sessionReopened)
            reopenHostSession();
        const auto saved = songSteps();
        ASSERT_EQ (editedShown(), "nothing");

        clickAt (gridCell (2, 3));
        const auto edited = songSteps();
        ASSERT_NE (edited, saved);
        ASSERT_EQ (editedShown(), "flag write/revert load-asks");

        harness.playHead.playing = true;
        harness.moveTo (0.0);
        for (int bar = 1; bar <= c.bars; ++bar)
        {
            hostChoosesStep (bar % 2 == 1 ? autoAdvance : 0);
            playBar();
            ASSERT_EQ (songAdvances(), bar % 2 == 1) << "bar " << bar << ": the song holds the mode that plays";
        }
        harness.playHead.playing = false;
        playBar();

        const bool advancing = c.bars % 2 == 1;
        EXPECT_EQ (processor().exportPortableProject()["sectionPlaybackMode"].toString(), advancing ? "advanceSections" : "loopSection")
            << "a save holds what plays";
        EXPECT_EQ (songSteps(), edited) << "automation changed no pattern";
        EXPECT_EQ (editedShown(), "flag write/revert load-asks") << "the step is still the only edit";

        const auto hostLeft = hostParameters();
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (editor->getStatusText(), "Status: Pattern undone");
        EXPECT_EQ (songSteps(), saved) << "one Ctrl+Z takes back the step";
        EXPECT_EQ (hostParameters(), hostLeft) << "and moves no host parameter";
        EXPECT_EQ (songAdvances(), advancing);
        EXPECT_EQ (editedShown(), "nothing") << "nothing is left edited, and Load asks nothing";

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songSteps(), saved) << "nothing older to take back";
        EXPECT_EQ (hostParameters(), hostLeft);
        EXPECT_FALSE (projectEdited());
        closeWindow();
    }
}

// Without any edit of the musician's, the host's moves of every parameter it has leave a saved
// project clean, with the window open or closed, and leave nothing to undo; the song holds them.
TEST_F (HostMovesTest, HostMovesAloneLeaveASavedProjectClean)
{
    for (const bool windowOpen : { true, false })
    {
        SCOPED_TRACE (windowOpen ? "window open" : "window closed");
        loadThreeSections();
        openWindow();
        const auto file = saveProject();
        if (! windowOpen)
            closeWindow();

        const auto move = [this] (int round) {
            hostChoosesStep (round % 2 == 0 ? autoAdvance : round % 3);
            automate (Ids::humanize, 0.3f + 0.1f * (float) round);
            automate (Ids::drift, 0.05f * (float) round);
            automate (Ids::chaos, 0.5f);
            automate (Ids::speed, (float) (round % 5));
            automate (Ids::fillMode, round % 2 == 0 ? 1.0f : 0.0f);
            automate (Ids::mutes[round % 6], 1.0f);
            EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2));
        };
        for (int round = 0; round < 4; ++round)
            move (round);
        move (4); // ends on Auto-Advance, with the fill on

        if (! windowOpen)
            openWindow();
        EXPECT_TRUE (songAdvances()) << "the song holds the mode the host chose";
        EXPECT_TRUE (model().isFillMode()) << "and the fill it switched on";
        EXPECT_EQ (editedShown(), "nothing");
        {
            juce::MemoryBlock state;
            processor().getStateInformation (state);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("patternBufferDirty"), "0") << "the host's state holds no edit";
        }

        const auto hostLeft = hostParameters();
        const auto song = songSteps();
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_NE (editor->getStatusText(), "Status: Pattern undone") << "nothing to undo";
        EXPECT_EQ (hostParameters(), hostLeft);
        EXPECT_EQ (songSteps(), song);

        // Load asks nothing: the library's Load goes straight to the file.
        auto& question = child<ProjectDirtyOverlay> ("dravo-unsaved-project");
        editor->requestProjectLoad (file);
        DravoTest::handlePostedMessages();
        EXPECT_FALSE (question.isVisible()) << "Load asks nothing";
        closeWindow();
    }
}

// The musician's own click on Auto-Advance is an undo step: undone, "Section" goes back to the
// section the host had chosen before it, not to the one Auto-Advance was playing; redone, to
// Auto-Advance again. Knob turns of the host in between stay with the section they were made in
// (the verse Auto-Advance played), and the bridge loops with its own.
TEST_F (HostMovesTest, AnUndoneAutoAdvanceClickReturnsToTheHostsSection)
{
    loadThreeSections();
    openWindow();
    hostChoosesStep (2); // the bridge
    EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2));

    clickAt (inWindow (child<juce::Button> ("auto-advance")));
    ASSERT_EQ (processor().sectionParameter->getIndex(), autoAdvance);
    ASSERT_TRUE (songAdvances());
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    playBar();
    ASSERT_EQ (processor().playheadSection.load(), 0) << "Auto-Advance plays the verse at the song's start";
    automate (Ids::chaos, 0.7f);
    playBar();
    harness.playHead.playing = false;
    playBar();

    const auto chaosOf
        = [this] (int section) { return model().getSectionedProject().sections[(size_t) section].knobs[SongMode::chaosKnob]; };
    ASSERT_FLOAT_EQ (chaosOf (0), 0.7f) << "the host's turn went into the verse, which played";

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (processor().sectionParameter->getIndex(), 2) << "the section the host had chosen";
    EXPECT_FALSE (songAdvances());
    EXPECT_FLOAT_EQ (chaosOf (0), 0.7f) << "the host's turn stays with the verse";
    EXPECT_FLOAT_EQ (chaosOf (2), 0.0f) << "and is not written over the bridge's";
    EXPECT_FLOAT_EQ (plainValue (Ids::chaos), 0.0f) << "the bridge loops with its own";
    EXPECT_FALSE (projectEdited());
    EXPECT_FALSE (writeButton().isEnabled());

    EXPECT_TRUE (ctrlKey ('z', true));
    EXPECT_EQ (processor().sectionParameter->getIndex(), autoAdvance);
    EXPECT_TRUE (songAdvances());
    EXPECT_FLOAT_EQ (chaosOf (0), 0.7f);
    EXPECT_FLOAT_EQ (chaosOf (2), 0.0f);
}

// A knob the musician turns is an edit and an undo step; the host's knob moves after it are not,
// and undoing the turn moves only that knob back.
TEST_F (HostMovesTest, UndoOfAKnobTurnMovesOnlyThatKnob)
{
    for (const bool sessionReopened : { false, true })
    {
        SCOPED_TRACE (sessionReopened ? "in the host's session opened again after the save" : "saved in this window");
        loadThreeSections();
        openWindow();
        saveProject();
        if (sessionReopened)
            reopenHostSession();
        const auto knob = inWindow (child<juce::Slider> (juce::String (Ids::chaos) + "-knob"));
        dragThrough ({ knob, knob.translated (0.0f, -20.0f), knob.translated (0.0f, -40.0f) });
        const float turned = plainValue (Ids::chaos);
        ASSERT_GT (turned, 0.05f);
        ASSERT_EQ (editedShown(), "flag write/revert load-asks");

        automate (Ids::humanize, 0.9f);
        automate (Ids::speed, 4.0f);
        EXPECT_FLOAT_EQ (model().getActiveSection().knobs[SongMode::humanizeKnob], 0.9f) << "the section plays the host's move";

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_FLOAT_EQ (plainValue (Ids::chaos), 0.0f) << "the musician's turn is taken back";
        EXPECT_FLOAT_EQ (plainValue (Ids::humanize), 0.9f) << "the host's moves stay";
        EXPECT_FLOAT_EQ (plainValue (Ids::speed), 4.0f);
        EXPECT_EQ (editedShown(), "nothing") << "nothing is left edited, and Load asks nothing";
        closeWindow();
    }
}

// The host moves a knob the musician has turned and not written: the section plays the host's
// value, but what was written stays what Revert and Ctrl+Z return to, so Write and Revert stay lit.
TEST_F (HostMovesTest, AHostMoveOfAnUnwrittenKnobTurnKeepsItsWrittenValue)
{
    for (const bool revert : { true, false })
    {
        SCOPED_TRACE (revert ? "Revert" : "Ctrl+Z");
        loadThreeSections();
        openWindow();
        saveProject();
        turnKnob (Ids::chaos, 0.4f);
        ASSERT_FLOAT_EQ (model().getActiveSection().knobs[SongMode::chaosKnob], 0.4f);
        ASSERT_EQ (editedShown(), "flag write/revert load-asks");

        automate (Ids::chaos, 0.9f);
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2));
        EXPECT_FLOAT_EQ (model().getActiveSection().knobs[SongMode::chaosKnob], 0.9f) << "the verse plays the host's move";
        EXPECT_EQ (editedShown(), "flag write/revert load-asks") << "the musician's turn is still unwritten";

        if (revert)
            clickAt (inWindow (revertButton()));
        else
            EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_FLOAT_EQ (model().getActiveSection().knobs[SongMode::chaosKnob], 0.0f) << "the verse's written chaos";
        EXPECT_FLOAT_EQ (plainValue (Ids::chaos), 0.0f) << "which the knob shows";
        EXPECT_FLOAT_EQ (model().getActiveSection().knobs[SongMode::humanizeKnob], 0.2f) << "the verse keeps its other knobs";
        EXPECT_EQ (editedShown(), "nothing");
        closeWindow();
    }
}
