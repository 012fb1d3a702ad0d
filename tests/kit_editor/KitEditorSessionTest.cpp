// Whole-kit actions of the kit editor over a real processor in a temporary home: save as new and
// overwrite with their questions and conflict answers, kits changed on disk meanwhile, delete,
// load with the discard question, undo through the session and the startup favourite's file.
#include "kit_editor/KitEditorSession.h"
#include "kit_editor/ProcessorKitBackend.h"

#include "tests/kit_editor/KitTestSupport.h"

#include <sys/stat.h>

using DeviceProfiles::DeviceProfile;

namespace
{
// Playback is rendered in blocks of this many samples.
constexpr int blockSize = 512;

// The questions the session asked, answered by the test when it chooses.
struct AskedQuestion
{
    juce::MessageBoxOptions options;
    KitEditorBackend::MessageBoxResult onResult;
};

// The session runs over a real processor in the harness. Its message boxes are queued in questions
// instead of shown, and its view is a set of lambdas that record the page, hides and favourite
// mark.
struct SessionFixture : ::testing::Test
{
    SessionFixture()
    {
        // The play head stays stopped until a test starts playback itself.
        harness.playHead.playing = false;
        // The presenter keeps each question's options and result callback so the test can answer
        // later, or never.
        backend = makeProcessorKitBackend (processor(),
                                           { [this] (juce::MessageBoxOptions options, KitEditorBackend::MessageBoxResult onResult) {
                                                questions.push_back ({ std::move (options), std::move (onResult) });
                                            },
                                             nullptr });
        KitEditorView view;
        view.isLibraryPage = [this] { return libraryPage; };
        view.setLibraryMode = [this] (bool library) {
            libraryPage = library;
            // Switching pages also records a history entry through the session.
            session->pushHistory();
        };
        view.hide = [this] { ++hidden; };
        // Reopening loads the active kit for editing and lands on the library page. The
        // constructor calls it to open the editor.
        view.reopen = [this] {
            session->editKitById (backend.getActiveKitId());
            libraryPage = true;
        };
        view.setStartupFavouriteMark = [this] (const juce::String& id) { favouriteMark = id; };
        // The session is created after every view callback is set, so it receives them all.
        session = std::make_unique<KitEditorSession> (backend, view);
        session->onKitChanged = [this] { ++kitChanges; };
        view.reopen(); // as the kit button opens the editor
    }

    DravoAudioProcessor& processor() { return *harness.processor; }

    // Selects the kit and opens it with true, which is editing. The assertions require that this
    // leaves the library page and loads that kit into the draft.
    void openForEditing (const juce::String& id)
    {
        libraryPage = true;
        session->selectKit (id);
        session->openKit (id, true);
        ASSERT_FALSE (libraryPage);
        ASSERT_EQ (session->draft.loadedKit.id, id);
    }

    // Answers the oldest open question: 1 for the first button, 0 for the other.
    void answer (int result)
    {
        ASSERT_FALSE (questions.empty());
        // The question is moved out and erased before its callback runs. A callback that asks a
        // new question then appends to the list without touching the one being answered.
        auto question = std::move (questions.front());
        questions.erase (questions.begin());
        question.onResult (result);
    }

    // A kit as the folder holds it now.
    DeviceProfile listedKit (const juce::String& id)
    {
        for (const auto& kit : backend.listKits())
            if (kit.id == id)
                return kit;
        // Marks the test failed but returns an empty profile so the caller can go on.
        ADD_FAILURE() << "no kit " << id;
        return {};
    }

    // Collects the ids of every kit that is not a factory kit. A fresh home starts with none, so
    // counts here are kits the session created.
    std::vector<juce::String> userKitIds()
    {
        std::vector<juce::String> ids;
        for (const auto& kit : backend.listKits())
            if (! kit.isFactory)
                ids.push_back (kit.id);
        return ids;
    }

    DravoTest::Harness harness;
    KitEditorBackend backend;
    std::vector<AskedQuestion> questions;
    std::unique_ptr<KitEditorSession> session;
    bool libraryPage = true;
    int hidden = 0;
    int kitChanges = 0;
    // Starts at "unset" so a clear, which marks an empty id, can be told apart from no call at
    // all.
    juce::String favouriteMark { "unset" };
};

juce::String permissionsOf (const juce::File& file)
{
    // stat reads the file's mode. The low nine bits are formatted in octal, so "600" means read
    // and write for the owner only.
    struct stat info
    {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return juce::String::formatted ("%o", (unsigned) (info.st_mode & 0777));
}
} // namespace

TEST_F (SessionFixture, SavingAnIncludedKitCreatesAnOwnerOnlyCopyWithoutAskingAndPlaysIt)
{
    openForEditing ("gm_standard");
    // The included kit is edited and saved as a new user kit. No overwrite question appears, and
    // onKitChanged fires exactly once.
    session->draft.fields.kitName = "My GM";
    session->draft.fields.rows[0].channel = 10;
    session->saveClicked();

    EXPECT_TRUE (questions.empty()) << "an included kit is never overwritten";
    EXPECT_EQ (session->statusText, "Created and activated: My GM");
    EXPECT_FALSE (session->statusIsError);
    EXPECT_EQ (kitChanges, 1);

    const auto ids = userKitIds();
    ASSERT_EQ (ids.size(), 1u);
    EXPECT_TRUE (ids[0].startsWith ("user_"));
    EXPECT_EQ (backend.getActiveKitId(), ids[0]);

    const auto file = KitTest::kitFile (ids[0]);
    const auto stored = processor().findStoredDeviceProfile (ids[0]);
    ASSERT_TRUE (stored.has_value());
    // The saved file must match the engine's JSON text exactly. Its SHA-256 must equal the stored
    // profile's revision.
    EXPECT_EQ (file.loadFileAsString(), DeviceProfiles::profileJsonText (*stored)) << "the engine's written form";
    EXPECT_EQ (KitTest::sha256OfFile (file), stored->computeRevision());
    EXPECT_EQ (permissionsOf (file), "600");

    // The kit plays at the next block: the kick on channel 10.
    auto song = processor().liveModel.getSectionedProject();
    // A single section with one 16-step pattern for instrument row 0 is enough to make row 0
    // sound.
    song.sections = { DravoTest::sectionWith ("A", { DravoTest::patternWith ("p", { { 0, std::string (16, 'x') } }) }) };
    processor().liveModel.setSectionedProject (song);
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    // 24000 samples are played in 512-sample blocks. Every note-on heard must be on channel 10,
    // the channel set on row 0 before the save.
    const auto heard = KitTest::noteOnsOf (harness.play (24000, blockSize));
    ASSERT_FALSE (heard.empty());
    for (const auto& [channel, note] : heard)
        EXPECT_EQ (channel, 10);
}

TEST_F (SessionFixture, OverwritingAsksWithTheNameAsLoadedAndWritesOnlyOnSave)
{
    KitTest::writeKitFile (KitTest::userKit ("user_drums", "Drums"));
    openForEditing ("user_drums");

    // A save with no edits does nothing, not even ask.
    session->saveClicked();
    EXPECT_TRUE (questions.empty()) << "nothing to save";

    session->draft.fields.kitName = "Renamed";
    session->draft.fields.rows[1].note = "50";
    session->saveClicked();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].options.getTitle(), "Overwrite kit?");
    // The question names the kit as loaded, "Drums", not the "Renamed" text in the name field.
    EXPECT_EQ (questions[0].options.getMessage(), "Save changes to \"Drums\"? This will overwrite the existing kit.");
    EXPECT_EQ (questions[0].options.getButtonText (0), "Save");
    EXPECT_EQ (questions[0].options.getButtonText (1), "Cancel");

    const auto before = KitTest::kitFile ("user_drums").loadFileAsString();
    // Result 0 answers the second button, Cancel. The file stays byte for byte as it was, and the
    // draft keeps its edits.
    answer (0);
    EXPECT_EQ (KitTest::kitFile ("user_drums").loadFileAsString(), before);
    EXPECT_TRUE (session->draft.hasUnsavedEdits()) << "Cancel keeps the edits";

    session->saveClicked();
    // Result 1 answers the first button, Save. The stored profile takes the new name and note, and
    // its revision matches the rewritten file.
    answer (1);
    EXPECT_EQ (session->statusText, "Saved: Renamed");
    const auto stored = processor().findStoredDeviceProfile ("user_drums");
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->name, "Renamed");
    EXPECT_EQ (stored->instruments.at (1).variants[0].note, 50);
    EXPECT_EQ (KitTest::sha256OfFile (KitTest::kitFile ("user_drums")), stored->computeRevision());
    EXPECT_TRUE (libraryPage) << "a save ends on the library page";
    EXPECT_EQ (session->getSelectedKit()->id, "user_drums");
}

TEST_F (SessionFixture, AKitChangedOnDiskMeanwhileIsNotOverwrittenAndTheDraftStays)
{
    struct Case
    {
        const char* what;
        bool whileAsking; // changed while "Overwrite kit?" is open, else before Save
    };
    const Case cases[] = { { "before Save", false }, { "while the question is open", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String id = c.whileAsking ? "user_asking" : "user_before";
        KitTest::writeKitFile (KitTest::userKit (id, "Shared"));
        session->editKitById (backend.getActiveKitId()); // the editor reopened: the draft of the case before is gone
        openForEditing (id);
        session->draft.fields.rows[0].note = "44";

        // The kit is rewritten on disk with different contents. In the first case this happens
        // before Save; in the second it happens between the question and its answer.
        const auto elsewhere = KitTest::userKit (id, "Edited by an assistant", 30);
        if (! c.whileAsking)
            KitTest::writeKitFile (elsewhere);
        session->saveClicked();
        if (c.whileAsking)
            KitTest::writeKitFile (elsewhere);
        answer (1);

        EXPECT_EQ (session->statusText, "The kit changed elsewhere. Your edits are still here.");
        EXPECT_TRUE (session->statusIsError);
        EXPECT_EQ (session->draft.fields.rows[0].note, "44");
        EXPECT_TRUE (session->draft.hasUnsavedEdits());
        // The refused overwrite leaves the other writer's file untouched, and the draft keeps the
        // edited note.
        EXPECT_EQ (KitTest::kitFile (id).loadFileAsString(), DeviceProfiles::profileJsonText (elsewhere));
    }
}

TEST_F (SessionFixture, ALoadedKitReplacedWhileTheQuestionIsOpenIsNotSaved)
{
    KitTest::writeKitFile (KitTest::userKit ("user_a", "A"));
    KitTest::writeKitFile (KitTest::userKit ("user_b", "B"));
    openForEditing ("user_a");
    session->draft.fields.rows[0].note = "44";
    session->saveClicked();
    ASSERT_EQ (questions.size(), 1u);

    // Loading another kit into the draft while the question is open makes the pending Save refuse.
    // user_a keeps its note 60.
    session->beginEditing (listedKit ("user_b"));
    answer (1);
    EXPECT_EQ (session->statusText, "The kit changed while Save was open. Your edits are still here.");
    EXPECT_EQ (listedKit ("user_a").instruments.at (0).variants[0].note, 60);
}

TEST_F (SessionFixture, AnInvalidRowNoteStopsTheSaveOnThatRow)
{
    struct Case
    {
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        { "200", "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again." },
        { "", "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again." },
        { "38", "MIDI 38 is already available. Choose it below." },
    };

    auto kit = KitTest::userKit ("user_rows", "Rows");
    // Row 4 gains a second sound on note 38, so typing 38 into row 4's default names a note the
    // row already holds.
    kit.instruments[4].variants.push_back ({ 38, "Taken", false });
    KitTest::writeKitFile (kit);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        openForEditing ("user_rows");
        session->selectedInstrument = 0;
        session->draft.fields.rows[4].note = c.typed;
        // Each bad row stops the save before any question. The message is shown, the editor
        // selects row 4 instead of 0, and it stays on the edit page.
        session->saveClicked();
        EXPECT_TRUE (questions.empty());
        EXPECT_EQ (session->statusText, c.message);
        EXPECT_EQ (session->selectedInstrument, 4);
        EXPECT_FALSE (libraryPage);
        // The draft is reloaded from the unchanged kit so the next case starts without the
        // previous bad note.
        session->draft.load (kit, backend.getActiveKitId());
    }
}

TEST_F (SessionFixture, DeletingTheLoadedKitAsksWithTheUnsavedLineAndLeavesTheActiveKitLoaded)
{
    KitTest::writeKitFile (KitTest::userKit ("user_gone", "Gone"));
    openForEditing ("user_gone");
    session->draft.fields.rows[2].channel = 7;

    session->requestDeleteKit();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].options.getTitle(), "Delete kit?");
    // Because the loaded kit has an unsaved channel edit, the delete question adds a line warning
    // that those edits go too.
    EXPECT_EQ (questions[0].options.getMessage(),
               "Delete \"Gone\"? This cannot be undone.\nUnsaved edits to this kit will also be discarded.");
    EXPECT_EQ (questions[0].options.getIconType(), juce::MessageBoxIconType::WarningIcon);

    answer (0);
    EXPECT_TRUE (KitTest::kitFile ("user_gone").existsAsFile()) << "Cancel keeps the kit";

    session->requestDeleteKit();
    // Confirming deletes the file. The draft falls back to the active kit, the selection is
    // cleared, and onKitChanged fires once.
    answer (1);
    EXPECT_FALSE (KitTest::kitFile ("user_gone").exists());
    EXPECT_EQ (session->statusText, "Kit deleted.");
    EXPECT_EQ (session->draft.loadedKit.id, backend.getActiveKitId());
    EXPECT_FALSE (session->getSelectedKit().has_value());
    EXPECT_EQ (kitChanges, 1);
}

TEST_F (SessionFixture, IncludedKitsOfferNoDeleteAndADeleteOfAKitChangedOnDiskIsRefused)
{
    session->selectKit ("gm_standard");
    // An included kit raises no delete question at all, and its menu offers Delete disabled.
    session->requestDeleteKit();
    EXPECT_TRUE (questions.empty());

    const auto menu = session->buildKitMenu ("gm_standard");
    juce::PopupMenu::MenuItemIterator items (menu);
    std::vector<std::pair<juce::String, bool>> listed;
    while (items.next())
        listed.emplace_back (items.getItem().text, items.getItem().isEnabled);
    EXPECT_EQ (listed, (std::vector<std::pair<juce::String, bool>> { { "Load", true }, { "Edit", true }, { "Delete", false } }));

    KitTest::writeKitFile (KitTest::userKit ("user_moving", "Moving"));
    session->selectKit ("user_moving");
    session->requestDeleteKit();
    // The kit is rewritten between the delete question and its answer, so the confirmed delete is
    // refused and the file stays.
    KitTest::writeKitFile (KitTest::userKit ("user_moving", "Moved", 20));
    answer (1);
    EXPECT_EQ (session->statusText, "The profile changed elsewhere. Reload it before deleting.");
    EXPECT_TRUE (KitTest::kitFile ("user_moving").existsAsFile());
}

TEST_F (SessionFixture, LoadingAKitAsksBeforeDiscardingEditsThenActivatesItAndHides)
{
    KitTest::writeKitFile (KitTest::userKit ("user_next", "Next", 70, 3));
    openForEditing ("gm_standard");
    session->draft.fields.kitName = "Edited";

    libraryPage = true;
    session->selectKit ("user_next");
    session->openKit ("user_next", false);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].options.getTitle(), "Unsaved kit changes");
    // The question names the kit by its name field, "Edited", not by its loaded name.
    EXPECT_EQ (questions[0].options.getMessage(), "Discard your changes to \"Edited\"?") << "the kit as its name field shows it";
    EXPECT_EQ (questions[0].options.getButtonText (0), "Discard Changes");
    EXPECT_EQ (questions[0].options.getButtonText (1), "Keep Editing");

    // Result 0 is Keep Editing. The active kit, the draft and the window all stay as they were.
    answer (0);
    EXPECT_EQ (backend.getActiveKitId(), "gm_standard") << "Keep Editing changes nothing";
    EXPECT_EQ (session->draft.fields.kitName, "Edited");
    EXPECT_EQ (hidden, 0);

    session->openKit ("user_next", false);
    // Result 1 is Discard Changes. The chosen kit becomes active and loaded, the editor hides
    // once, and onKitChanged fires once.
    answer (1);
    EXPECT_EQ (backend.getActiveKitId(), "user_next");
    EXPECT_EQ (session->draft.loadedKit.id, "user_next");
    EXPECT_EQ (hidden, 1);
    EXPECT_EQ (kitChanges, 1);
}

TEST_F (SessionFixture, AnAnswerArrivingAfterTheEditorClosedDoesNothing)
{
    KitTest::writeKitFile (KitTest::userKit ("user_late", "Late"));
    openForEditing ("user_late");
    session->requestDeleteKit();
    ASSERT_EQ (questions.size(), 1u);

    // The session is destroyed while the question is still queued. Answering Delete afterwards
    // must not remove the file.
    session.reset();
    answer (1);
    EXPECT_TRUE (KitTest::kitFile ("user_late").existsAsFile());
}

TEST_F (SessionFixture, UndoAndRedoWalkTheEditsAndSayWhatTheyDid)
{
    openForEditing ("gm_standard");
    const int loadedChannel = session->draft.fields.rows[5].channel;
    for (const auto* typed : { "M", "My", "My kit" })
    {
        session->draft.fields.kitName = typed;
        // The three name pushes coalesce into one entry. endCoalescing then makes the channel push
        // a separate entry.
        session->pushHistory (true);
    }
    session->history.endCoalescing();
    // The formula keeps the channel within 1 to 16 and different from the loaded value. For
    // example, 10 becomes 11 and 16 becomes 1.
    session->draft.fields.rows[5].channel = loadedChannel % 16 + 1;
    session->pushHistory();

    session->applyKitHistory (-1);
    EXPECT_EQ (session->draft.fields.rows[5].channel, loadedChannel);
    EXPECT_EQ (session->draft.fields.kitName, "My kit");
    EXPECT_EQ (session->statusText, "Kit edit undone.");
    session->applyKitHistory (-1);
    // Two undos reach the loaded state, "General MIDI", with nothing unsaved.
    EXPECT_EQ (session->draft.fields.kitName, "General MIDI");
    EXPECT_FALSE (session->draft.hasUnsavedEdits());

    session->applyKitHistory (+1);
    EXPECT_EQ (session->draft.fields.kitName, "My kit");
    EXPECT_EQ (session->statusText, "Kit edit redone.");

    libraryPage = true;
    // On the library page, applyKitHistory changes nothing.
    session->applyKitHistory (-1);
    EXPECT_EQ (session->draft.fields.kitName, "My kit") << "no undo on the library page";
}

TEST_F (SessionFixture, TheStartupFavouriteIsWrittenClearedAndRefusedThroughLinks)
{
    KitTest::writeKitFile (KitTest::userKit ("user_fav", "Favourite"));
    const auto file = KitTest::profilesFolder().getChildFile ("startup-kit.txt");

    // Saving the favourite writes the bare id into startup-kit.txt, owner-only. It updates the
    // browser's mark, and the profile store reads the same id back.
    session->changeStartupFavourite ("user_fav");
    EXPECT_EQ (session->statusText, "Startup favorite saved for new Dravo instances.");
    EXPECT_EQ (file.loadFileAsString(), "user_fav");
    EXPECT_EQ (permissionsOf (file), "600");
    EXPECT_EQ (favouriteMark, "user_fav");
    EXPECT_EQ (DeviceProfiles::loadProfileStore().readStartupProfileId(), "user_fav");

    // Clearing leaves the file in place but empties it, and marks no kit.
    session->changeStartupFavourite ({});
    EXPECT_EQ (session->statusText, "New instances will use General MIDI.");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_EQ (favouriteMark, "") << "the browser then marks General MIDI";

    // An id with no kit behind it is refused with an error.
    session->changeStartupFavourite ("user_vanished");
    EXPECT_EQ (session->statusText, "This kit is no longer available.");
    EXPECT_TRUE (session->statusIsError);

    const auto target = harness.home.folder().getChildFile ("target.txt");
    ASSERT_TRUE (target.replaceWithText ("keep"));
    ASSERT_TRUE (file.deleteFile());
    // The favourite file is replaced by a link to another file. The write is refused, and the
    // link's target keeps its text.
    ASSERT_TRUE (target.createSymbolicLink (file, true));
    session->changeStartupFavourite ("user_fav");
    EXPECT_EQ (session->statusText, "Could not save the startup favorite.");
    EXPECT_EQ (target.loadFileAsString(), "keep");
}

TEST_F (SessionFixture, ANewKitStartsFromTheSelectedKitWithInstrumentNamesAndSavesAsANewActiveKit)
{
    KitTest::writeKitFile (KitTest::userKit ("user_base", "Base", 40, 6));
    libraryPage = true;
    session->selectKit ("user_base");
    // A new kit starts from the selected user kit's notes, under the default kit name and the
    // instruments' own names. It counts as dirty but not as having unsaved edits.
    session->newKitClicked();

    EXPECT_FALSE (libraryPage);
    EXPECT_TRUE (session->draft.newKit);
    EXPECT_EQ (session->draft.fields.kitName, "New kit");
    EXPECT_EQ (session->draft.fields.rows[0].name, "Kick Drum");
    EXPECT_EQ (session->draft.fields.rows[5].name, "Open Hi-Hat");
    EXPECT_EQ (session->draft.fields.rows[5].note, "45") << "the template's notes";
    EXPECT_TRUE (session->draft.isDirty());
    EXPECT_FALSE (session->draft.hasUnsavedEdits()) << "leaving it untouched asks nothing";

    // Saving a new kit asks nothing. It creates a second user kit, makes it active rather than the
    // base, and the base kit's channel reaches the live model's instrument 0.
    session->saveClicked();
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (session->statusText, "Created and activated: New kit");
    EXPECT_EQ (userKitIds().size(), 2u);
    EXPECT_NE (backend.getActiveKitId(), "user_base");
    EXPECT_EQ (processor().liveModel.getInstrumentChannel (0), 6);

    session->newKitClicked();
    session->saveClicked();
    // A second new kit under the same name is saved with " (2)" appended.
    EXPECT_EQ (session->statusText, "Created and activated: New kit (2)") << "names stay unique";
}

TEST_F (SessionFixture, EditingTheLoadedActiveUnchangedKitAgainKeepsTheDraftAndItsHistory)
{
    openForEditing ("gm_standard");
    session->draft.fields.rows[3].channel = 2;
    session->pushHistory();
    const auto entries = session->history.size();

    libraryPage = true;
    session->selectKit ("gm_standard");
    // Opening the same active kit again, with no change on disk, neither asks nor reloads. The
    // channel edit and the history count both survive.
    session->openKit ("gm_standard", true);
    EXPECT_TRUE (questions.empty());
    EXPECT_FALSE (libraryPage);
    EXPECT_EQ (session->draft.fields.rows[3].channel, 2);
    EXPECT_EQ (session->history.size(), entries);
}

TEST_F (SessionFixture, ClosingTheEditorDuringACaptureEndsItAndALateNoteChangesNothing)
{
    // A note capture is started on the backend and handed to the session for row 0.
    const auto token = backend.beginNoteCapture();
    session->captureToken = token;
    session->captureInstrument = 0;

    session.reset();
    // After the session is gone, a note-on for 77 reaches the processor. The token yields no
    // captured note, and the processor's capture state reads idle.
    KitTest::playBlockWithInput (harness, blockSize, { juce::MidiMessage::noteOn (1, 77, (juce::uint8) 100) });
    EXPECT_FALSE (backend.takeCapturedNote (token).has_value());
    EXPECT_EQ (processor().noteCapture.load() & 0xff, 0u) << "idle, not captured";
}

TEST_F (SessionFixture, ASavedKitCanBeSavedOverAgainWithoutReloading)
{
    KitTest::writeKitFile (KitTest::userKit ("user_twice", "Twice"));
    openForEditing ("user_twice");

    for (const auto* note : { "40", "41" })
    {
        SCOPED_TRACE (note);
        session->selectKit ("user_twice");
        // Each pass reopens the kit and saves a new row 0 note over it. The second overwrite is
        // not refused as a change made elsewhere, although the first save rewrote the file.
        session->openKit ("user_twice", true); // the window's reopen loaded the active kit meanwhile
        session->draft.fields.rows[0].note = note;
        session->saveClicked();
        answer (1);
        EXPECT_EQ (session->statusText, "Saved: Twice");
    }
    EXPECT_EQ (listedKit ("user_twice").instruments.at (0).variants[0].note, 41);
}
