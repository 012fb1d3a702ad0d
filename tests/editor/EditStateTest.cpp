// The project's edited state through the real window: an edit marks the project and its slot,
// Write keeps the song and Revert restores it, an edit taken back returns to clean, and the state
// outlives a closed window.

#include "tests/editor/EditStateWindow.h"

#include "engine/processor/ParameterIds.h"
#include "tests/support/PictureColours.h"
#include "views/DrumGridMarks.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

const juce::Colour teal { 0xff8bd5ca }, peach { 0xfff5a97f };

class EditStateTest : public DravoTest::EditStateWindow
{
public:
    // Three patterns in "Verse", one in "Chorus".
    void loadTwoSections (int selectedSlot = 0)
    {
        loadSong ({ sectionWith ("Verse",
                                 { patternWith ("A", { { 0, "x..............." } }), patternWith ("B", { { 1, "....x..........." } }),
                                   patternWith ("C", { { 2, "x.x............." } }) }),
                    sectionWith ("Chorus", { patternWith ("D", { { 0, "x...x...x...x..." } }) }) },
                  selectedSlot);
    }

    void expectButtons (bool edited)
    {
        for (auto* button : { &writeButton(), &revertButton() })
        {
            EXPECT_EQ (button->isEnabled(), edited) << button->getButtonText();
            EXPECT_NEAR (button->getAlpha(), edited ? 1.0f : 0.45f, 0.005f) << button->getButtonText();
        }
    }

    void expectClean()
    {
        EXPECT_FALSE (projectEdited());
        EXPECT_FALSE (processorHasBaseline());
        expectButtons (false);
        EXPECT_TRUE (songRow().editedSlots.empty());
    }

    // The status line once the pointer has left everything with a hint: the refresh shows what
    // is wanted once the hint is gone (the grid's hint may follow the pointer's exit by a tick).
    juce::String idleStatus (const juce::String& wanted)
    {
        pointer ({ 2.0f, 2.0f }, {});
        DravoTest::pumpUntil ([&] { return editor->getStatusText() == wanted; });
        return editor->getStatusText();
    }

    // The section added as the section actions add one: a copy of the song with a new section
    // that becomes active, stored, compared and recorded.
    void addSection()
    {
        editor->commitLiveEdits();
        editor->beginProjectEdit();
        auto song = model().getSectionedProject();
        song.sections.push_back (sectionWith ("Bridge", { patternWith ("E", { { 3, "..x...x........." } }) }));
        song.activeSectionIndex = (int) song.sections.size() - 1;
        model().setSectionedProject (song);
        {
            const juce::ScopedLock stateLock (processor().editorStateLock);
            processor().selectedChainSlot = 0;
        }
        editor->refreshSongRow();
        editor->updateProjectEditedState();
        editor->pushUndoState();
    }
};
} // namespace

//==================================================================================================
TEST_F (EditStateTest, AGridEditMarksTheProjectEditedAndOnlyTheEditedSlot)
{
    for (const int slot : { 0, 1, 2 })
    {
        SCOPED_TRACE (slot);
        loadTwoSections (slot);
        openWindow();
        expectClean();

        clickAt (gridCell (4, 9));

        EXPECT_TRUE (projectEdited());
        EXPECT_TRUE (processorHasBaseline()) << "the baseline outlives the window in the processor";
        expectButtons (true);
        EXPECT_EQ (songRow().editedSlots, std::vector<int> { slot });
        EXPECT_EQ (model().getActiveSectionPatterns().patterns[(size_t) slot].instruments, model().getLivePattern().instruments);
        EXPECT_EQ (idleStatus ("Status: Project edited - Write or Revert"), "Status: Project edited - Write or Revert");
        EXPECT_EQ (editor->getStatusColour(), peach);
        closeWindow();
    }
}

TEST_F (EditStateTest, AnAppendedSlotIsMarkedAsBeyondTheSavedChain)
{
    loadTwoSections();
    openWindow();

    editor->beginProjectEdit();
    auto chain = model().getActiveSectionPatterns();
    chain.patterns.push_back (chain.patterns.front());
    model().setActiveSectionPatterns (chain);
    editor->refreshSongRow();
    editor->updateProjectEditedState();

    EXPECT_EQ (songRow().editedSlots, std::vector<int> { 3 });
}

TEST_F (EditStateTest, WriteKeepsTheSongAndMakesItClean)
{
    loadTwoSections (1);
    openWindow();
    clickAt (gridCell (5, 7));
    const auto edited = songSteps();
    ASSERT_TRUE (projectEdited());

    clickAt (inWindow (writeButton()));

    EXPECT_EQ (songSteps(), edited);
    expectClean();
    EXPECT_EQ (editor->getStatusText(), "Status: Project changes written");
    EXPECT_EQ (editor->getStatusColour(), teal);

    // The written chain is what plays: the second slot (bar two) has the new open-hat step.
    EXPECT_EQ (stepsHeardInBar (1, model().getInstrumentNote (5)), std::set<int> { 7 });

    // Ctrl+S on a clean project is taken and changes nothing.
    EXPECT_TRUE (ctrlKey ('s'));
    expectClean();
}

// Write makes the written steps the grid's baseline: their marks go, and a step reverted later
// returns to what was written, not to the pattern before Write.
TEST_F (EditStateTest, WrittenStepsLoseTheirMarksAndRevertToWhatWasWritten)
{
    loadTwoSections(); // the kick of slot 0: "x..............."
    openWindow();
    clickAt (gridCell (0, 4));
    clickAt (gridCell (0, 0), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    auto marks = readDrumGridRowMarks (model(), 0);
    ASSERT_TRUE (marks.added[4] && marks.changed[4] && marks.changed[0]);

    clickAt (inWindow (writeButton()));
    marks = readDrumGridRowMarks (model(), 0);
    for (const int step : { 0, 4 })
        EXPECT_FALSE (marks.added[(size_t) step] || marks.changed[(size_t) step] || marks.removed[(size_t) step]) << step;

    const auto ctrlRight = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);
    for (const int step : { 0, 4 })
    {
        clickAt (gridCell (0, step), juce::ModifierKeys::rightButtonModifier);
        EXPECT_TRUE (readDrumGridRowMarks (model(), 0).removed[(size_t) step]) << step;
        clickAt (gridCell (0, step), ctrlRight);
    }
    EXPECT_EQ (model().getInstrumentRow (0).velocity[0], 127) << "the written accent, not the 110 before Write";
    EXPECT_EQ (model().getInstrumentRow (0).velocity[4], 110) << "the written hit, not the empty step before Write";
}

TEST_F (EditStateTest, RevertRestoresTheSongFromBeforeTheFirstEditAndEmptiesTheHistory)
{
    struct Case
    {
        const char* what;
        std::function<void (EditStateTest&)> edit;
        int slotAfter; // the slot selected before Revert, within the restored chain
    };
    const Case cases[] = {
        { "grid edits",
          [] (EditStateTest& t) {
              t.clickAt (t.gridCell (3, 5));
              t.clickAt (t.gridCell (2, 11));
          },
          2 },
        { "a section added",
          [] (EditStateTest& t) {
              t.clickAt (t.gridCell (3, 5));
              t.addSection();
          },
          0 },
        { "Ctrl+Shift+S after a grid edit", [] (EditStateTest& t) { t.clickAt (t.gridCell (1, 1)); }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadTwoSections (2);
        openWindow();
        const auto before = songSteps();
        const auto sectionsBefore = model().getNumSections();

        c.edit (*this);
        ASSERT_TRUE (projectEdited());
        ASSERT_NE (songSteps(), before);

        if (juce::String (c.what).startsWith ("Ctrl"))
            EXPECT_TRUE (ctrlKey ('S', true));
        else
            clickAt (inWindow (revertButton()));

        EXPECT_EQ (songSteps(), before);
        EXPECT_EQ (model().getNumSections(), sectionsBefore);
        EXPECT_EQ (model().getActiveSectionIndex(), 0);
        EXPECT_EQ (selectedSlot(), c.slotAfter);
        EXPECT_EQ (model().getLivePattern().instruments, before[0][(size_t) c.slotAfter]) << "the grid shows the restored slot";
        expectClean();
        EXPECT_EQ (editor->getStatusText(), "Status: Project changes reverted");
        EXPECT_EQ (editor->getStatusColour(), peach);

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songSteps(), before) << "nothing is left to undo";
        EXPECT_EQ (editor->getStatusText(), "Status: Project changes reverted");
        closeWindow();
    }
}

TEST_F (EditStateTest, UndoingEveryChangeReturnsToClean)
{
    loadTwoSections();
    openWindow();
    const auto before = songSteps();

    for (const auto& [row, column] : { std::pair { 1, 2 }, std::pair { 3, 4 }, std::pair { 5, 6 } })
        clickAt (gridCell (row, column));
    turnKnob (Dravo::ParameterIds::chaos, 0.4f);
    ASSERT_TRUE (projectEdited());

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (ctrlKey ('z'));

    EXPECT_EQ (songSteps(), before);
    EXPECT_FLOAT_EQ (plainValue (Dravo::ParameterIds::chaos), 0.0f);
    expectClean();
}

TEST_F (EditStateTest, AReopenedWindowKeepsTheEditsAndRevertsToTheSongBeforeThem)
{
    loadTwoSections();
    openWindow();
    const auto before = songSteps();
    clickAt (gridCell (2, 13));
    const auto edited = songSteps();

    closeWindow();
    openWindow();

    EXPECT_TRUE (projectEdited());
    expectButtons (true);
    EXPECT_EQ (songRow().editedSlots, std::vector<int> { 0 });
    EXPECT_EQ (songSteps(), edited);

    clickAt (inWindow (revertButton()));
    EXPECT_EQ (songSteps(), before);
    expectClean();
}

// Knob values are compared with a tolerance of a thousandth; a knob turned back, or a section
// renamed back, leaves nothing to write.
TEST_F (EditStateTest, ChangesTakenBackLeaveTheProjectClean)
{
    loadTwoSections();
    auto song = model().getSectionedProject();
    song.sections[0].knobs[SongMode::driftKnob] = 0.2f;
    model().setSectionedProject (song);
    automate (Dravo::ParameterIds::drift, 0.2f);
    openWindow();

    turnKnob (Dravo::ParameterIds::drift, 0.5f);
    EXPECT_TRUE (projectEdited());
    EXPECT_FLOAT_EQ (model().getActiveSection().knobs[SongMode::driftKnob], 0.5f) << "the knob is the active section's drift";
    turnKnob (Dravo::ParameterIds::drift, 0.2f);
    expectClean();

    // Renamed as the section actions rename: begin, rename, compare.
    for (const auto* name : { "Intro", "Verse" })
    {
        editor->beginProjectEdit();
        editor->renameActiveSection (name);
        editor->updateProjectEditedState();
        EXPECT_EQ (projectEdited(), juce::String (name) == "Intro");
    }
    expectClean();

    // A section the knobs do not show, changed by less or more than the tolerance.
    const std::pair<float, bool> cases[] = { { 0.0005f, false }, { 0.002f, true } };
    for (const auto& [difference, edited] : cases)
    {
        SCOPED_TRACE (difference);
        editor->beginProjectEdit();
        song = model().getSectionedProject();
        song.sections[1].knobs[SongMode::driftKnob] = 0.3f;
        model().setSectionedProject (song);
        editor->setProjectEdited (false, true);

        editor->beginProjectEdit();
        song.sections[1].knobs[SongMode::driftKnob] = 0.3f + difference;
        model().setSectionedProject (song);
        editor->updateProjectEditedState();
        EXPECT_EQ (projectEdited(), edited);
    }
}

//==================================================================================================
// Write and Revert light up with their text colours once the project is edited, and the edited
// slot carries its mark; the pictures are kept to look at.
TEST_F (EditStateTest, APictureOfTheEditedProjectShowsWriteAndRevertLit)
{
    loadTwoSections (1);
    openWindow();

    const auto textPixels = [this] (juce::Component& button, juce::Colour colour) {
        const auto picture = DravoTest::pictureOf (*editor, 1.0f);
        return DravoTest::countPixelsNear (picture, editor->getLocalArea (&button, button.getLocalBounds()), colour);
    };
    const int writeClean = textPixels (writeButton(), teal), revertClean = textPixels (revertButton(), peach);
    DravoTest::writePicture (DravoTest::pictureOf (*editor, 1.0f), "edit-state-clean-100");

    clickAt (gridCell (4, 9));
    idleStatus ("Status: Project edited - Write or Revert");
    DravoTest::writePicture (DravoTest::pictureOf (*editor, 1.0f), "edit-state-edited-100");

    EXPECT_GT (textPixels (writeButton(), teal), writeClean) << "Write's teal text is lit";
    EXPECT_GT (textPixels (revertButton(), peach), revertClean) << "Revert's peach text is lit";
    EXPECT_EQ (songRow().editedSlots, std::vector<int> { 1 });
}

//==================================================================================================
// Under Auto-Advance the window follows the played slot; edits made just before stay in the song
// and the project stays edited, so Revert still has the song from before them.
TEST_F (EditStateTest, FollowingThePlayheadKeepsTheEditsMadeJustBefore)
{
    loadTwoSections();
    openWindow();
    processor().sectionParameter->setValueNotifyingHost (1.0f); // the last choice: Auto-Advance
    const auto before = songSteps();

    const auto playAt = [this] (int section, int slot) {
        processor().hostPlaying.store (true);
        processor().playheadSection.store (section);
        processor().playheadSlot.store (slot);
        DravoTest::pumpTimerRounds (33, 3);
    };
    playAt (0, 0);
    clickAt (gridCell (5, 3));
    ASSERT_TRUE (projectEdited());

    playAt (0, 1);
    EXPECT_EQ (selectedSlot(), 1);
    EXPECT_EQ (model().getLivePattern().name, "B");
    EXPECT_EQ (model().getSectionedProject().sections[0].sequence.patterns[0].instruments.at (5), "...x............");
    EXPECT_TRUE (projectEdited());
    expectButtons (true);

    playAt (1, 0);
    EXPECT_EQ (model().getActiveSectionIndex(), 1);
    EXPECT_TRUE (projectEdited()) << "selecting another section never clears an edit";

    processor().hostPlaying.store (false);
    DravoTest::pumpTimerRounds (33, 2);
    clickAt (inWindow (revertButton()));
    EXPECT_EQ (songSteps(), before);
    expectClean();
}
