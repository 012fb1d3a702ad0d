// Patterns into the song through the real window: the browser opened from the song row places,
// replaces or becomes the chain (one undo step each) and what plays at the next block follows;
// the user patterns are saved, renamed and deleted through the name and confirmation dialogs; and
// the JSON import's results become the song as an unwritten edit.

#include "tests/editor/EditStateWindow.h"

#include "engine/pattern/PatternLibrary.h"
#include "kit/platform/SafeJson.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/views/PatternLibraryHome.h"
#include "views/PatternHelpers.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

// Status colours the tests compare against: teal comes with the saved, renamed and applied
// statuses, and peach with the refusals (chain limit reached, unreadable file, lock held
// elsewhere).
const juce::Colour teal { 0xff8bd5ca }, peach { 0xfff5a97f };
// Menu result ids passed straight to handleSlotMenuResult, so the tests skip the popup itself.
// They must stay equal to the ids the song row gives its slot menu's Replace and Save items, or
// the calls would pick other actions.
constexpr int replaceSlotItem = 1, saveSlotItem = 3; // the song row's slot menu
// The same for the browser's user-pattern menu: handleUserPatternMenuResult takes a library index
// and one of these ids.
constexpr int renameUserItem = 1, deleteUserItem = 2; // the browser's user-pattern menu

// Builds on EditStateWindow, which brings the window, model, clicks, undo key and song-step
// snapshots. Each test reloads its song and reopens the window, so no test depends on another's
// state.
class PatternSelectionTest : public DravoTest::EditStateWindow
{
public:
    // Two user patterns: kicks on the beats, and a snare on two and four.
    void writeUserPatterns()
    {
        // Two user patterns, written to disk and then reloaded into the model. The reload is
        // needed because libraryIndexOf and the browser read model().patternLibrary, not the file.
        DravoTest::writeUserPatternsFile ("[{\"name\":\"Four Kicks\",\"section\":\"User\",\"instruments\":{\"BD\":\"x...x...x...x...\"}},"
                                          "{\"name\":\"Backbeat\",\"section\":\"User\",\"instruments\":{\"SN\":\"....x.......x...\"}}]");
        model().reloadPatternLibrary();
    }

    // Finds an exact, case-sensitive name among the user patterns only, so a built-in pattern of
    // the same name is never returned. When nothing matches it records a non-fatal failure and
    // returns -1, and the test goes on.
    int libraryIndexOf (const juce::String& name) // among the user patterns
    {
        for (int i = 0; i < (int) model().patternLibrary.size(); ++i)
            if (model().isUserPattern (i) && juce::String (model().patternLibrary[(size_t) i].name) == name)
                return i;
        ADD_FAILURE() << "no pattern " << name;
        return -1;
    }

    // The song row's add slot, in window pixels.
    juce::Point<float> addSlot()
    {
        auto& row = songRow();
        // The add slot sits right after the last entry. With 2 entries its centre is x = 2 ×
        // slotPitch + addSlotWidth / 2, at half the row's height. The point is then turned into
        // editor pixels, the space clickAt works in.
        const auto local = juce::Point<int> (row.getNumEntries() * SongRowComponent::slotPitch + SongRowComponent::addSlotWidth / 2,
                                             SongRowComponent::rowHeight / 2);
        return editor->getLocalPoint (&row, local).toFloat();
    }

    // Clicks the browser's entry for the library index, in whichever category lists it.
    void chooseInBrowser (int libraryIndex)
    {
        auto& overlay = browser();
        ASSERT_TRUE (overlay.isVisible());
        // The category names are gathered before any category is selected. The loop below then
        // walks them one by one.
        const auto names = [&] {
            juce::StringArray list;
            for (const auto& category : overlay.categories)
                list.add (category.name);
            return list;
        }();
        for (const auto& name : names)
        {
            // After selectCategory, visibleEntries and patternButtons are read at the same index,
            // so button i is taken to be the button of entry i in the chosen category.
            overlay.selectCategory (name);
            for (size_t i = 0; i < overlay.visibleEntries.size(); ++i)
                if (overlay.visibleEntries[i]->libraryIndex == libraryIndex)
                {
                    auto& button = *overlay.patternButtons[i];
                    // Scrolls the list so the button's top is at the view's top, so the click
                    // lands on the button even when it was scrolled out of view.
                    overlay.patternsViewport.setViewPosition (0, button.getY());
                    clickAt (inWindow (button));
                    return;
                }
        }
        // FAIL leaves only this helper. The calling test goes on, and its later checks then report
        // the missing choice too.
        FAIL() << "the browser lists no entry " << libraryIndex;
    }

    // Read from disk rather than from the model, so the checks see exactly what a save wrote, or
    // that nothing was written.
    juce::String userPatternsText() { return Dravo::getUserPatternsFile().loadFileAsString(); }

    void submitName (const juce::String& name)
    {
        auto& names = child<ChainNameOverlay> ("dravo-chain-name");
        ASSERT_TRUE (names.isVisible());
        // sendNotification lets the field's listeners see the new text as if it had been typed,
        // before the submit click reads it.
        names.nameField.setText (name, juce::sendNotification);
        clickAt (inWindow (names.submitButton));
    }
};
} // namespace

//==================================================================================================
// From the add slot: an empty selected slot takes the choice, otherwise it is appended and
// selected. Either way it is one undo step, and the next bar that plays the slot plays it.
TEST_F (PatternSelectionTest, SelectPatternFromTheAddSlotPlacesTheChoiceAsOneUndoStep)
{
    struct Case
    {
        const char* what;
        Dravo::PatternData first;
        int placedSlot;
        size_t chainLength;
    };
    // An Init slot counts as empty, so Four Kicks lands in slot 0 and the chain stays one long. A
    // slot with steps is kept, and the choice becomes slot 1 of 2.
    const Case cases[] = {
        { "an empty slot", makeInitPattern(), 0, 1 },
        { "a slot with steps", patternWith ("Hats", { { 4, "x.x.x.x.x.x.x.x." } }), 1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Rewritten for each case, so both cases start from the same two user patterns and a fresh
        // library.
        writeUserPatterns();
        loadSong ({ sectionWith ("Verse", { c.first }) });
        openWindow();
        // The snapshot comes after the window opens, so the undo check below compares against the
        // song as the case began.
        const auto before = songSteps();
        const int fourKicks = libraryIndexOf ("Four Kicks");

        clickAt (addSlot());
        ASSERT_TRUE (browser().isVisible());
        EXPECT_EQ (browser().title, "Select Pattern");
        chooseInBrowser (fourKicks);

        EXPECT_FALSE (browser().isVisible());
        const auto chain = model().getActiveSectionPatterns().patterns;
        ASSERT_EQ (chain.size(), c.chainLength);
        EXPECT_EQ (juce::String (chain[(size_t) c.placedSlot].name), "Four Kicks");
        EXPECT_EQ (selectedSlot(), c.placedSlot);
        EXPECT_EQ (songRow().selectedSlot, c.placedSlot);
        EXPECT_EQ (juce::String (model().getLivePattern().name), "Four Kicks") << "the grid shows the choice";
        EXPECT_EQ (editor->getCurrentPatternIndex(), fourKicks);
        // The choice goes to the front of the processor's recent patterns.
        EXPECT_EQ (processor().getRecentPatterns().front(), fourKicks);
        EXPECT_TRUE (projectEdited());
        // Only the placed slot is marked edited, not the rest of the chain.
        EXPECT_EQ (songRow().editedSlots, std::vector<int> { c.placedSlot });

        // Four Kicks reads "x...x...x...x...", so row 0's note sounds on steps 0, 4, 8 and 12 of
        // the bar that plays the placed slot.
        EXPECT_EQ (stepsHeardInBar (c.placedSlot, model().getInstrumentNote (0)), (std::set<int> { 0, 4, 8, 12 }));

        // ctrlKey reports whether the key was handled. One Ctrl+Z must also clear the edited
        // state.
        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songSteps(), before) << "one undo takes the choice back";
        EXPECT_FALSE (projectEdited());
        closeWindow();
    }
}

TEST_F (PatternSelectionTest, AFullChainRefusesAnotherPattern)
{
    writeUserPatterns();
    std::vector<Dravo::PatternData> sixteen;
    // Sixteen patterns fill the chain, and alternate ones differ so they are not all the same
    // pattern. The 17th choice must leave the song as it was and say so in peach.
    for (int i = 0; i < 16; ++i)
        sixteen.push_back (patternWith ("P" + std::to_string (i), { { 0, i % 2 == 0 ? "x..............." : "....x..........." } }));
    loadSong ({ sectionWith ("Verse", sixteen) });
    openWindow();
    const auto before = songSteps();

    // Opened directly, with -1 for both indices, rather than through the add slot.
    editor->openPatternBrowser (-1, -1, "Select Pattern");
    chooseInBrowser (libraryIndexOf ("Four Kicks"));

    EXPECT_EQ (songSteps(), before);
    EXPECT_EQ (editor->getStatusText(), "Status: Section pattern limit reached");
    EXPECT_EQ (editor->getStatusColour(), peach);
    EXPECT_FALSE (projectEdited());
}

TEST_F (PatternSelectionTest, InitFromTheAddSlotStartsAnEmptySongThatRevertTakesBack)
{
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }),
                sectionWith ("Chorus", { patternWith ("B", { { 1, "....x..........." } }) }) });
    openWindow();
    const auto before = songSteps();

    clickAt (addSlot());
    // Picks the browser entry whose libraryIndex is -2. The checks below show that, from the add
    // slot, it replaces the whole song with one section "Section 1" holding a single Init pattern.
    chooseInBrowser (-2);

    const auto song = model().getSectionedProject();
    ASSERT_EQ (song.sections.size(), 1u);
    EXPECT_EQ (song.sections[0].name, "Section 1");
    ASSERT_EQ (song.sections[0].sequence.patterns.size(), 1u);
    EXPECT_TRUE (isInitPattern (song.sections[0].sequence.patterns[0]));
    EXPECT_TRUE (projectEdited());
    EXPECT_TRUE (stepsHeardInBar (0).empty()) << "the empty song plays nothing";

    // Revert, not undo, returns the loaded song and clears the edited state.
    clickAt (inWindow (revertButton()));
    EXPECT_EQ (songSteps(), before);
    EXPECT_FALSE (projectEdited());
}

// "Replace" on a slot opens the browser on that slot's pattern; "Choose One Pattern" makes the
// chain that one pattern, whichever slot was selected. Both are one undo step.
TEST_F (PatternSelectionTest, ReplacingASlotOrTheChainIsOneUndoStep)
{
    struct Case
    {
        const char* what;
        std::function<void (SongRowComponent&)> open;
        const char* title;
        std::vector<juce::String> chainAfter;
        // -1 means no slot is clicked before the browser opens.
        int clickedSlot = -1; // clicked before the browser opens
    };
    // Replace on slot 1 swaps that slot only. Empty-area result 1 (Choose One Pattern) makes the
    // chain just the choice, also when slot 2 was selected first.
    const Case cases[] = {
        { "Replace on the second slot",
          [] (SongRowComponent& row) { row.handleSlotMenuResult (1, replaceSlotItem); },
          "Select Pattern",
          { "A", "Four Kicks", "C" } },
        { "Choose One Pattern", [] (SongRowComponent& row) { row.handleEmptyAreaMenuResult (1); }, "Choose One Pattern", { "Four Kicks" } },
        { "Choose One Pattern with the last slot selected",
          [] (SongRowComponent& row) { row.handleEmptyAreaMenuResult (1); },
          "Choose One Pattern",
          { "Four Kicks" },
          2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeUserPatterns();
        loadSong (
            { sectionWith ("Verse",
                           { patternWith ("A", { { 0, "x..............." } }), patternWith ("Backbeat", { { 1, "....x.......x..." } }, 1),
                             patternWith ("C", { { 2, "..x............." } }) }) });
        // The second slot holds a copy of the user pattern, by name and category.
        auto song = model().getSectionedProject();
        // Giving the loaded Backbeat copy the category "User" makes it match the stored user
        // pattern by name and category, which is what the highlight check relies on.
        song.sections[0].sequence.patterns[1].section = "User";
        model().setSectionedProject (song);
        openWindow();
        const auto before = songSteps();
        if (c.clickedSlot >= 0)
        {
            // Slot centre: x = slot × slotPitch + slotWidth / 2, at half the row's height. Slot 2,
            // for example, gives 2 × slotPitch + slotWidth / 2.
            const juce::Point<int> centre (c.clickedSlot * SongRowComponent::slotPitch + SongRowComponent::slotWidth / 2,
                                           SongRowComponent::rowHeight / 2);
            clickAt (editor->getLocalPoint (&songRow(), centre).toFloat());
            ASSERT_EQ (selectedSlot(), c.clickedSlot);
        }

        c.open (songRow());
        ASSERT_TRUE (browser().isVisible());
        EXPECT_EQ (browser().title, c.title);
        // Only the Replace case keeps three slots, so only there does the browser open on a slot's
        // pattern to highlight.
        if (c.chainAfter.size() > 1)
        {
            EXPECT_EQ (browser().currentIndex, libraryIndexOf ("Backbeat")) << "the slot's pattern is highlighted";
        }
        chooseInBrowser (libraryIndexOf ("Four Kicks"));

        std::vector<juce::String> names;
        for (const auto& pattern : model().getActiveSectionPatterns().patterns)
            names.push_back (pattern.name);
        EXPECT_EQ (names, c.chainAfter);
        EXPECT_TRUE (projectEdited());

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songSteps(), before);
        closeWindow();
    }
}

//==================================================================================================
TEST_F (PatternSelectionTest, UserPatternsAreSavedRenamedAndDeletedWithTheirStatuses)
{
    writeUserPatterns();
    loadSong ({ sectionWith ("Verse", { patternWith ("Groove", { { 0, "x..x..x........." } }) }) });
    openWindow();

    songRow().handleSlotMenuResult (0, saveSlotItem);
    submitName ("My Groove");
    EXPECT_EQ (editor->getStatusText(), "Status: User pattern saved - My Groove");
    EXPECT_EQ (editor->getStatusColour(), teal);
    EXPECT_TRUE (userPatternsText().contains ("My Groove"));
    EXPECT_TRUE (userPatternsText().contains ("x..x..x........."));

    // Renamed from the browser's menu; the browser stays open on the renamed pattern.
    clickAt (addSlot());
    // The browser is opened from the add slot first. The rename must leave it open and drop the
    // old name from the file.
    browser().handleUserPatternMenuResult (libraryIndexOf ("My Groove"), renameUserItem);
    submitName ("Night Groove");
    EXPECT_EQ (editor->getStatusText(), "Status: User pattern renamed - Night Groove");
    EXPECT_TRUE (browser().isVisible());
    EXPECT_TRUE (userPatternsText().contains ("Night Groove"));
    EXPECT_FALSE (userPatternsText().contains ("My Groove"));

    // Deleted after the question.
    browser().handleUserPatternMenuResult (libraryIndexOf ("Night Groove"), deleteUserItem);
    auto& confirmation = child<ConfirmationOverlay> ("dravo-confirmation");
    ASSERT_TRUE (confirmation.isVisible());
    // The question quotes the stored name, and the primary button deletes.
    EXPECT_EQ (confirmation.messageLabel.getText(), "Delete \"Night Groove\" from saved patterns?");
    clickAt (inWindow (confirmation.primaryButton));
    EXPECT_EQ (editor->getStatusText(), "Status: User pattern deleted - Night Groove");
    EXPECT_FALSE (userPatternsText().contains ("Night Groove"));
    // Only the deleted entry leaves the file; the other user patterns stay.
    EXPECT_TRUE (userPatternsText().contains ("Four Kicks")) << "the other patterns stay";
}

// Saving under the name of a stored user pattern (as the library matches names: case and outer
// spaces ignored) asks first, as a project save does; Cancel leaves the file as it was.
TEST_F (PatternSelectionTest, SavingOverAStoredUserPatternAsksFirst)
{
    // No writeUserPatterns here, so the file holds only what this test saves.
    loadSong ({ sectionWith (
        "Verse", { patternWith ("Groove", { { 0, "x..x..x........." } }), patternWith ("Other", { { 1, "....x..x.x......" } }) }) });
    openWindow();

    songRow().handleSlotMenuResult (0, saveSlotItem);
    submitName ("My Groove");
    ASSERT_EQ (editor->getStatusText(), "Status: User pattern saved - My Groove");
    const auto firstSave = userPatternsText();
    ASSERT_TRUE (firstSave.contains ("x..x..x........."));

    auto& confirmation = child<ConfirmationOverlay> ("dravo-confirmation");
    // Cancel runs first, so the file still holds the first save when the Overwrite pass runs.
    for (const bool overwrite : { false, true })
    {
        SCOPED_TRACE (overwrite ? "Overwrite" : "Cancel");
        songRow().handleSlotMenuResult (1, saveSlotItem);
        // Differs only in letter case and outer spaces, so the library takes it for "My Groove"
        // and asks, quoting the stored name.
        submitName (" my GROOVE ");
        ASSERT_TRUE (confirmation.isVisible());
        EXPECT_EQ (confirmation.messageLabel.getText(), "Overwrite existing user pattern \"My Groove\"?");
        EXPECT_EQ (confirmation.primaryButton.getButtonText(), "Overwrite");
        EXPECT_EQ (userPatternsText(), firstSave) << "nothing is written before the answer";
        // Pictures at three scales are taken only in the Cancel pass, while the question is on
        // screen.
        if (! overwrite)
            for (const float scale : { 0.5f, 1.0f, 2.0f })
                DravoTest::writePicture (DravoTest::pictureOf (confirmation, scale),
                                         "user-pattern-overwrite-" + juce::String (juce::roundToInt (scale * 100)));

        clickAt (inWindow (overwrite ? confirmation.primaryButton : confirmation.cancelButton));
        EXPECT_FALSE (confirmation.isVisible());
        if (overwrite)
        {
            // The status shows the typed name trimmed, and slot 1's steps replace slot 0's in the
            // file.
            EXPECT_EQ (editor->getStatusText(), "Status: User pattern saved - my GROOVE");
            EXPECT_TRUE (userPatternsText().contains ("....x..x.x......"));
            EXPECT_FALSE (userPatternsText().contains ("x..x..x........."));
        }
        else
        {
            EXPECT_EQ (userPatternsText(), firstSave);
        }
    }
}

// A file may hold two user patterns alike but for letter case or outer spaces (another tool or an
// older version wrote them). The one with exactly the typed name is the one asked about and
// replaced, whichever comes first; the other keeps its pattern.
TEST_F (PatternSelectionTest, SavingUnderANameStoredTwiceInOtherCasesAsksAboutAndReplacesTheExactOne)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* typed;
        const char* asked; // the stored name the question shows
        int replaced;
    };
    // Each pair is tried in both orders. The entry whose stored name equals the typed text is
    // asked about and replaced: for "Groove", "groove" with "groove" typed, index 1 is replaced.
    const Case cases[] = {
        { "Groove", "groove", "groove", "groove", 1 },
        { "groove", "Groove", "groove", "groove", 0 },
        { " Padded ", "Padded", "Padded", "Padded", 1 },
        { "Padded", " Padded ", "Padded", "Padded", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + "|" + c.second);
        // Kept as text, so the untouched entry can be found word for word in the rewritten file.
        const juce::String entries[] = { DravoTest::userPattern (c.first, "User"), DravoTest::userPattern (c.second, "User") };
        DravoTest::writeUserPatternsFile ("[" + entries[0] + ",\n" + entries[1] + "]");
        model().reloadPatternLibrary();
        loadSong ({ sectionWith ("Verse", { patternWith ("Slot", { { 1, "....x..x.x......" } }) }) });
        openWindow();

        songRow().handleSlotMenuResult (0, saveSlotItem);
        submitName (c.typed);
        auto& confirmation = child<ConfirmationOverlay> ("dravo-confirmation");
        ASSERT_TRUE (confirmation.isVisible());
        EXPECT_EQ (confirmation.messageLabel.getText(), "Overwrite existing user pattern \"" + juce::String (c.asked) + "\"?");
        clickAt (inWindow (confirmation.primaryButton));
        EXPECT_EQ (editor->getStatusText(), "Status: User pattern saved - " + juce::String (c.typed).trim());

        const auto text = userPatternsText();
        // The other index: when replaced is 1, entries[0] must survive unchanged.
        const auto kept = entries[1 - c.replaced];
        EXPECT_TRUE (text.contains (kept)) << "the other pattern stays as it was";
        const auto stored = zavrok::parseJsonSafely (text);
        // Still two entries, so the save replaced one in place rather than adding a third.
        ASSERT_EQ (stored.size(), 2);
        EXPECT_EQ (stored[c.replaced]["name"].toString(), juce::String (c.typed).trim());
        EXPECT_EQ (stored[c.replaced]["instruments"]["SN"].toString(), "....x..x.x......");
    }
}

// A user patterns file that cannot be read is never written over.
TEST_F (PatternSelectionTest, AnUnreadableUserPatternsFileIsLeftAsItWas)
{
    loadSong ({ sectionWith ("Verse", { patternWith ("Groove", { { 0, "x..x..x........." } }) }) });
    openWindow();
    // Cut-off JSON. The save must refuse and leave these exact bytes, not rewrite a file it could
    // not read.
    const juce::String broken = "[{\"name\": \"Half";
    DravoTest::writeUserPatternsFile (broken);

    songRow().handleSlotMenuResult (0, saveSlotItem);
    submitName ("My Groove");

    // startsWith, because the status goes on with the parser's details after the bracket.
    EXPECT_TRUE (editor->getStatusText().startsWith ("Status: Could not save user pattern - user_patterns.json is not valid JSON ("))
        << editor->getStatusText();
    EXPECT_EQ (editor->getStatusColour(), peach);
    EXPECT_EQ (userPatternsText(), broken);
}

//==================================================================================================
// Each JSON result becomes the song as an unwritten edit, and one undo step takes it back.
TEST_F (PatternSelectionTest, JsonResultsBecomeTheCleanSongAndCanBeUndone)
{
    // Row 0 hits on steps 0 and 8, the steps the played bar is checked for.
    const auto pasted = patternWith ("Pasted", { { 0, "x.......x......." }, { 1, "....x.......x..." } });
    struct Case
    {
        const char* what;
        std::function<void (DravoAudioProcessorEditor&)> apply;
        std::vector<juce::String> sectionNames;
        std::vector<std::vector<juce::String>> chains;
    };
    // A project replaces the whole song, and its empty section shows an Init pattern. A chain or a
    // pattern replaces the first section and renames it, while Chorus stays.
    const Case cases[] = {
        { "a project",
          [&] (DravoAudioProcessorEditor& e) {
              SongMode::SectionedProject project;
              project.sections = { sectionWith ("Intro", { pasted }), sectionWith ("Empty", {}) };
              e.applyJsonProject (project);
          },
          { "Intro", "Empty" },
          { { "Pasted" }, { "Init" } } },
        { "a chain",
          [&] (DravoAudioProcessorEditor& e) {
              SongMode::SongChain chain;
              chain.patterns = { pasted, patternWith ("Second", { { 2, "x..............." } }) };
              e.applyJsonChain (chain, "Pasted Chain");
          },
          { "Pasted Chain", "Chorus" },
          { { "Pasted", "Second" }, { "B" } } },
        { "a pattern",
          [&] (DravoAudioProcessorEditor& e) { e.applyJsonPattern (pasted, "Pasted Pattern"); },
          { "Pasted Pattern", "Chorus" },
          { { "Pasted" }, { "B" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadSong ({ sectionWith ("Verse",
                                 { patternWith ("A", { { 0, "x..............." } }), patternWith ("A2", { { 3, "x..............." } }) }),
                    sectionWith ("Chorus", { patternWith ("B", { { 1, "....x..........." } }) }) });
        openWindow();
        // Taken before the snapshot, so the single undo must return to the song with this edit in
        // it.
        clickAt (gridCell (5, 3)); // a pending edit, which the apply commits first
        const auto before = songSteps();

        c.apply (*editor);

        const auto song = model().getSectionedProject();
        std::vector<juce::String> names;
        std::vector<std::vector<juce::String>> chains;
        for (const auto& section : song.sections)
        {
            names.push_back (section.name);
            chains.emplace_back();
            for (const auto& pattern : section.sequence.patterns)
                chains.back().push_back (pattern.name);
        }
        EXPECT_EQ (names, c.sectionNames);
        EXPECT_EQ (chains, c.chains);
        // Each apply selects slot 0, so the grid shows the pasted pattern.
        EXPECT_EQ (selectedSlot(), 0);
        EXPECT_EQ (model().getLivePattern().instruments, pasted.instruments) << "the grid shows the applied pattern";
        EXPECT_TRUE (projectEdited()) << "an applied JSON is an unwritten edit";
        EXPECT_TRUE (writeButton().isEnabled());
        EXPECT_EQ (editor->getStatusText(), "Status: JSON applied");
        EXPECT_EQ (editor->getStatusColour(), teal);
        EXPECT_EQ (stepsHeardInBar (0, model().getInstrumentNote (0)), (std::set<int> { 0, 8 }));

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (songSteps(), before);
        closeWindow();
    }
}

// Save Pattern while a stopped or hung instance in another host keeps the user patterns' lock: the
// window answers after the bounded wait with a status naming what is busy, stores nothing and
// goes on answering; the same save works once the other instance has let go.
TEST_F (PatternSelectionTest, SavingWhileAnotherInstanceKeepsTheLockSaysSoAndStoresNothing)
{
    writeUserPatterns();
    loadSong ({ sectionWith ("Verse", { patternWith ("Groove", { { 0, "x..x..x........." } }) }) });
    openWindow();
    const auto before = userPatternsText();
    {
        // Both objects live only in this block: the shortened wait keeps the refusal quick, and
        // leaving the block lets the held lock go.
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
        DravoTest::LockHeldElsewhere holder (Dravo::userPatternsLockName);
        ASSERT_TRUE (holder.isHolding());
        songRow().handleSlotMenuResult (0, saveSlotItem);
        submitName ("My Groove");
        // The window answers after the wait, in peach, and leaves the file unchanged.
        EXPECT_EQ (editor->getStatusText(), "Status: Another Dravo instance is saving user patterns - try again");
        EXPECT_EQ (editor->getStatusColour(), peach);
        EXPECT_EQ (userPatternsText(), before);
        // Pictures of the whole window are taken while the busy status shows.
        for (const float scale : { 0.5f, 1.0f, 2.0f })
            DravoTest::writePicture (DravoTest::pictureOf (*editor, scale),
                                     "pattern-save-lock-busy-" + juce::String (juce::roundToInt (scale * 100)));
    }

    // The same save again, now that the lock is free, must succeed.
    songRow().handleSlotMenuResult (0, saveSlotItem);
    submitName ("My Groove");
    EXPECT_EQ (editor->getStatusText(), "Status: User pattern saved - My Groove");
    EXPECT_TRUE (userPatternsText().contains ("My Groove"));
}

// The browser from the add slot covers the window with its lists, the user's category among them.
TEST_F (PatternSelectionTest, APictureOfTheBrowserOverTheWindow)
{
    writeUserPatterns();
    loadSong ({ sectionWith ("Verse", { patternWith ("A", { { 0, "x..............." } }) }) });
    openWindow();

    clickAt (addSlot());
    ASSERT_TRUE (browser().isVisible());
    browser().selectCategory ("User");
    DravoTest::handlePostedMessages();
    // The browser covers exactly the editor's bounds.
    EXPECT_EQ (editor->getLocalArea (&browser(), browser().getLocalBounds()), editor->getLocalBounds());
    // The User category lists both written patterns in file order.
    ASSERT_EQ (browser().visibleEntries.size(), 2u);
    EXPECT_EQ (browser().visibleEntries[0]->name, "Four Kicks");
    DravoTest::writePicture (DravoTest::pictureOf (*editor, 1.0f), "pattern-browser-over-window-100");
}

// "Init / Empty" chosen for the first chain slot replaces that slot only: the rest of the chain
// and the other sections stay, and one Ctrl+Z takes it back.
TEST_F (PatternSelectionTest, InitOnTheFirstSlotReplacesThatSlotOnly)
{
    loadSong ({ sectionWith ("Verse",
                             { patternWith ("A", { { 0, "x..............." } }), patternWith ("B", { { 1, "....x.......x..." } }),
                               patternWith ("C", { { 2, "..x............." } }) }),
                sectionWith ("Chorus", { patternWith ("D", { { 3, "x...x...x...x..." } }) }) });
    openWindow();
    const auto before = songSteps();

    songRow().handleSlotMenuResult (0, replaceSlotItem);
    ASSERT_TRUE (browser().isVisible());
    EXPECT_EQ (browser().title, "Select Pattern");
    // The same -2 entry as from the add slot, but chosen through Replace on slot 0, so only that
    // slot becomes Init.
    chooseInBrowser (-2);

    std::vector<juce::String> names;
    for (const auto& pattern : model().getActiveSectionPatterns().patterns)
        names.push_back (pattern.name);
    EXPECT_EQ (names, (std::vector<juce::String> { "Init", "B", "C" }));
    const auto after = songSteps();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_TRUE (after[0][0].empty()) << "the Init pattern has no hits";
    // Slots 1 onward of the first section, and all of the second section, keep their steps.
    EXPECT_EQ (std::vector (after[0].begin() + 1, after[0].end()), std::vector (before[0].begin() + 1, before[0].end()));
    EXPECT_EQ (after[1], before[1]) << "the other section stays";

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (songSteps(), before);
}
