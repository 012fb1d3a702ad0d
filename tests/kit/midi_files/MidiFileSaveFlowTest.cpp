// The save flow against dialogs a test answers: names, chosen files, existing files and
// answers give their statuses, messages and files; stale answers do nothing. The native
// "Replace MIDI file?" question is driven with real key and mouse events.
#include "kit/midi_files/MidiFileSaveController.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <vector>

using Save = zavrok::MidiFileSaveController;

namespace
{
// Builds the block from the text's bytes without its terminating zero, so the content written to
// disk equals the text. The default text is the content the result tables expect after a save;
// other texts let two saves be told apart.
juce::MemoryBlock clipBytes (const char* text = "MThd-new-clip") { return { text, std::strlen (text) }; }

// Dialogs that remember what they were asked and answer when the test says so.
struct ScriptedDialogs
{
    // One request for a file chooser. The test calls onChosen later to answer it, and an empty
    // File stands for a cancelled dialog.
    struct ChooserCall
    {
        juce::File initialFile;
        juce::String title;
        std::function<void (juce::File)> onChosen;
    };
    // One "replace the existing file?" question. onAnswer (true) asks for the replacement and
    // onAnswer (false) declines it.
    struct ReplaceCall
    {
        juce::File file;
        std::function<void (bool)> onAnswer;
    };

    // Every dialog hook here only records its call, and nothing is answered until the test invokes
    // a stored callback, so the test sets the order and timing of every answer. The custom flag
    // chooses whether the recorder fills customChooser or chooser; the other slot keeps the
    // default Backend's value. The lambdas capture this, and tests reassign dialogs in place, so
    // the captured address stays valid.
    Save::Backend backend (bool custom = false)
    {
        Save::Backend b;
        auto chooser = [this] (juce::Component&, const juce::File& initialFile, const juce::String& title,
                               std::function<void (juce::File)> onChosen) {
            choosers.push_back ({ initialFile, title, onChosen });
        };
        (custom ? b.customChooser : b.chooser) = chooser;
        b.confirmReplace = [this] (juce::Component&, const juce::File& file, std::function<void (bool)> onAnswer) {
            questions.push_back ({ file, onAnswer });
        };
        // Tests compare the count before and after a step to see that the controller closed an
        // open dialog.
        b.dismissDialogs = [this] { ++dismissals; };
        // Reads startFolder when called, not when the backend is built, so a later change to
        // startFolder still applies.
        b.initialDirectory = [this] { return startFolder; };
        return b;
    }

    juce::File startFolder;
    std::vector<ChooserCall> choosers;
    std::vector<ReplaceCall> questions;
    int dismissals = 0;
};

// Each test gets a temporary home with a Music folder that serves as both the dialogs' start
// folder and the place where files are written.
class SaveFlow : public ::testing::Test
{
public:
    // ASSERT_TRUE here stops the test if the folder cannot be made, because every later path
    // depends on it.
    void SetUp() override
    {
        folder = home.folder().getChildFile ("Music");
        ASSERT_TRUE (folder.createDirectory());
        dialogs.startFolder = folder;
    }

    // Every result is appended to results. "Pattern" is the label, which also appears in the
    // chooser's title, and {} is the default dialog style.
    void startSave (Save& controller, juce::MemoryBlock bytes = clipBytes(), const juce::String& name = "Verse - Kick.mid")
    {
        controller.save (parent, std::move (bytes), name, "Pattern", {}, [this] (Save::Result r) { results.push_back (r); });
    }

    juce::File in (const char* name) const { return folder.getChildFile (name); }

    int entriesInFolder() const
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*");
    }
    // Counts only dot-named entries, so a dot-named temporary file left beside the destination
    // shows up as non-zero.
    int hiddenEntriesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"); }

    DravoTest::TemporaryHome home;
    juce::File folder;
    ScriptedDialogs dialogs;
    juce::Component parent;
    std::vector<Save::Result> results;
};
} // namespace

// Table-driven. Each case sets up the folder, answers the chooser, and answers the replace
// question if one is asked, then checks the single result and the files on disk.
TEST_F (SaveFlow, ChosenFilesExistingFilesAndAnswersGiveTheirResults)
{
    // What already sits in the folder before the chooser is answered. The file case always means
    // Export.mid containing "old".
    enum class Existing
    {
        nothing,
        file,
        aFolder,
        folderWithMidName
    };
    struct Case
    {
        const char* what;
        const char* chosen; // nullptr: the dialog is cancelled
        Existing existing;
        std::optional<bool> answer; // the replace question's answer, when it is asked
        Save::Status status;
        const char* resultFile; // "" for none
        const char* message;
        // Read from the result file when its name ends in .mid, otherwise from Export.mid, so
        // declined cases check that the existing file still holds "old".
        const char* content; // of the result file (or of the existing file) afterwards; nullptr: absent
    };
    // Traced examples: "take.wav" and "take" are both written as take.mid. "Sub.wav" fails because
    // Sub.mid is a folder, yet the result names Sub.wav as chosen. "Export.txt" prompts a question
    // about Export.mid, its .mid form.
    const Case cases[] = {
        { "a new file", "Verse - Kick.mid", Existing::nothing, {}, Save::saved, "Verse - Kick.mid", "", "MThd-new-clip" },
        { "another extension becomes .mid", "take.wav", Existing::nothing, {}, Save::saved, "take.mid", "", "MThd-new-clip" },
        { "no extension gets .mid", "take", Existing::nothing, {}, Save::saved, "take.mid", "", "MThd-new-clip" },
        { "a cancelled dialog", nullptr, Existing::nothing, {}, Save::cancelled, "", "", nullptr },
        { "a folder", "Sub", Existing::aFolder, {}, Save::failed, "Sub", "The destination is a directory.", nullptr },
        { "a name whose .mid form is a folder",
          "Sub.wav",
          Existing::folderWithMidName,
          {},
          Save::failed,
          "Sub.wav",
          "The destination is a directory.",
          nullptr },
        { "replace confirmed", "Export.mid", Existing::file, true, Save::saved, "Export.mid", "", "MThd-new-clip" },
        { "replace declined", "Export.mid", Existing::file, false, Save::cancelled, "", "", "old" },
        { "replace of the .mid form declined", "Export.txt", Existing::file, false, Save::cancelled, "", "", "old" },
    };

    // Every case starts from an empty folder, empty results and fresh dialogs, so nothing from an
    // earlier case is counted.
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        results.clear();
        // A default ScriptedDialogs has an empty startFolder, so the folder is set again on the
        // next line.
        dialogs = ScriptedDialogs();
        dialogs.startFolder = folder;

        const juce::String chosenName (c.chosen != nullptr ? c.chosen : "");
        if (c.existing == Existing::file)
            in ("Export.mid").replaceWithText ("old");
        if (c.existing == Existing::aFolder)
            in ("Sub").createDirectory();
        if (c.existing == Existing::folderWithMidName)
            in ("Sub.mid").createDirectory();

        // The controller lives only for this case and is destroyed before the next case resets the
        // folder.
        Save controller (dialogs.backend());
        startSave (controller);
        ASSERT_EQ (dialogs.choosers.size(), 1u) << c.what;
        EXPECT_EQ (dialogs.choosers[0].title, "Save Pattern MIDI") << c.what;

        // A null chosen name answers with an empty File, which the controller treats as a
        // cancelled dialog.
        dialogs.choosers[0].onChosen (c.chosen != nullptr ? in (c.chosen) : juce::File());

        // Only cases with Existing::file carry an answer, which is why the question is expected to
        // name Export.mid.
        if (c.answer.has_value())
        {
            ASSERT_EQ (dialogs.questions.size(), 1u) << c.what;
            EXPECT_EQ (dialogs.questions[0].file, in ("Export.mid")) << c.what;
            // Before the answer there must be neither a result nor a written file, so the write
            // waits for the user's decision.
            EXPECT_TRUE (results.empty()) << c.what << ": nothing is written before the answer";
            EXPECT_EQ (in ("Export.mid").loadFileAsString(), "old") << c.what;
            dialogs.questions[0].onAnswer (*c.answer);
        }
        else
        {
            EXPECT_TRUE (dialogs.questions.empty()) << c.what;
        }

        ASSERT_EQ (results.size(), 1u) << c.what;
        EXPECT_EQ (results[0].status, c.status) << c.what;
        // An empty resultFile means the result must carry a default File, as it does for
        // cancellations.
        EXPECT_EQ (results[0].file, juce::String (c.resultFile).isEmpty() ? juce::File() : in (c.resultFile)) << c.what;
        EXPECT_EQ (results[0].message, c.message) << c.what;

        // For "replace declined" the result file is "", so this falls back to Export.mid and
        // checks that the old content survived.
        const auto contentFile = juce::String (c.resultFile).endsWith (".mid") ? in (c.resultFile) : in ("Export.mid");
        if (c.content != nullptr)
        {
            EXPECT_EQ (contentFile.loadFileAsString(), c.content) << c.what;
        }
        // The chosen take.wav name is never created itself; only its .mid form is written.
        EXPECT_FALSE (in ("take.wav").exists()) << c.what;
        // A write that goes through a temporary file must remove it in every case, including
        // failures and cancellations.
        EXPECT_EQ (hiddenEntriesInFolder(), 0) << c.what << ": a temporary file was left";
    }
}

// Whatever name is suggested, the chooser's initial file must be a direct child of the start
// folder with a .mid extension. Empty names, names made only of illegal characters, "." and ".."
// all fall back to Export.mid, and the parent-folder steps in a path do not leave the folder.
TEST_F (SaveFlow, SuggestedNamesStayInsideTheStartFolder)
{
    struct Case
    {
        const char* suggested;
        const char* initialName;
    };
    const Case cases[] = {
        { "Verse - Kick.mid", "Verse - Kick.mid" },
        { "Verse.wav", "Verse.mid" },
        { "Chorus", "Chorus.mid" },
        { "", "Export.mid" },
        { "<>:\"/\\|?*", "Export.mid" },
        { "..", "Export.mid" },
        { ".", "Export.mid" },
        { "../../etc/passwd", "....mid" },
        { "~root", "Export.mid" },
    };

    for (const auto& c : cases)
    {
        // Only the recorded chooser calls are cleared; the previous case's controller was
        // destroyed at the end of its iteration.
        dialogs.choosers.clear();
        Save controller (dialogs.backend());
        startSave (controller, clipBytes(), c.suggested);
        ASSERT_EQ (dialogs.choosers.size(), 1u) << c.suggested;
        EXPECT_EQ (dialogs.choosers[0].initialFile, in (c.initialName)) << c.suggested;
    }
}

// With the recorder in customChooser, a DialogStyle's title is passed through as given, and
// without one the bare label "Pattern" is passed, unlike the plain chooser's "Save Pattern MIDI".
// The second save starts while the first dialog is still open, so both calls are recorded.
TEST_F (SaveFlow, ACustomChooserGetsTheCallersTitleOrTheLabel)
{
    Save controller (dialogs.backend (true));
    controller.save (parent, clipBytes(), "a", "Pattern", Save::DialogStyle ("Dravo / Kick Drum row"), [] (Save::Result) {});
    controller.save (parent, clipBytes(), "a", "Pattern", {}, [] (Save::Result) {});
    ASSERT_EQ (dialogs.choosers.size(), 2u);
    EXPECT_EQ (dialogs.choosers[0].title, "Dravo / Kick Drum row");
    EXPECT_EQ (dialogs.choosers[1].title, "Pattern");
}

// An empty block fails at once, before any chooser is shown. describeResult builds "Could not save
// <label> MIDI. " followed by the message.
TEST_F (SaveFlow, EmptyBytesFailBeforeAnyDialog)
{
    Save controller (dialogs.backend());
    startSave (controller, juce::MemoryBlock());
    EXPECT_TRUE (dialogs.choosers.empty());
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, Save::failed);
    EXPECT_EQ (results[0].file, juce::File());
    EXPECT_EQ (results[0].message, "The prepared MIDI file is empty.");
    EXPECT_EQ (Save::describeResult (results[0], "Pattern"), "Could not save Pattern MIDI. The prepared MIDI file is empty.");
}

// Each case's prepare returns the file the user is said to choose. The check is that a failed
// write reports that file and changes nothing on disk.
TEST_F (SaveFlow, AFailedWriteLeavesTheExistingFileAsItWas)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (SaveFlow&)> prepare; // gives the file the user chooses
        const char* message; // nullptr: any message
        const char* untouched;
    };
    const Case cases[] = {
        { "a link at the destination",
          [] (SaveFlow& t) {
              // The link target lives in the home folder, outside the Music folder, so deleting
              // the folder between cases leaves it in place; it is rewritten here on every case.
              t.home.folder().getChildFile ("elsewhere.mid").replaceWithText ("linked");
              // Makes Export.mid a symbolic link to elsewhere.mid, so reading the chosen file
              // afterwards reads the link target.
              t.home.folder().getChildFile ("elsewhere.mid").createSymbolicLink (t.in ("Export.mid"), false);
              return t.in ("Export.mid");
          },
          "Could not replace the destination file. Check folder permissions.", "linked" },
        { "a folder that does not exist", [] (SaveFlow& t) { return t.in ("gone/Export.mid"); }, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        results.clear();
        dialogs = ScriptedDialogs();
        dialogs.startFolder = folder;

        const auto chosen = c.prepare (*this);
        Save controller (dialogs.backend());
        startSave (controller);
        dialogs.choosers.at (0).onChosen (chosen);
        // Says yes to every question asked, if any, so a failure must come from the write and not
        // from a decline.
        for (auto& question : dialogs.questions)
            question.onAnswer (true);

        ASSERT_EQ (results.size(), 1u) << c.what;
        EXPECT_EQ (results[0].status, Save::failed) << c.what;
        EXPECT_EQ (results[0].file, chosen) << c.what;
        EXPECT_TRUE (results[0].message.isNotEmpty()) << c.what;
        if (c.message != nullptr)
        {
            EXPECT_EQ (results[0].message, c.message) << c.what;
        }
        if (c.untouched != nullptr)
        {
            EXPECT_EQ (chosen.loadFileAsString(), c.untouched) << c.what;
        }
        EXPECT_EQ (hiddenEntriesInFolder(), 0) << c.what;
    }
}

// The new clip is 13 bytes and the child process cannot write more than 4. The lambda's true
// return becomes LimitedRun::succeeded, and the parent then reads the shared file to see that the
// replacement never took place.
TEST_F (SaveFlow, AWriteCutShortLeavesTheExistingFileAsItWas)
{
    in ("Export.mid").replaceWithText ("old");

    // In a child whose files cannot grow past 4 bytes: the new clip cannot be written whole.
    const auto run = DravoTest::runWithFileSizeLimit (4, [this] {
        Save controller (dialogs.backend());
        startSave (controller);
        dialogs.choosers.at (0).onChosen (in ("Export.mid"));
        dialogs.questions.at (0).onAnswer (true);
        return results.size() == 1 && results[0].status == Save::failed && results[0].file == in ("Export.mid")
            && results[0].message == "Incomplete file write.";
    });

    // couldNotLimit means the limit could not be set up, so nothing after this line would test
    // anything.
    ASSERT_NE (run, DravoTest::LimitedRun::couldNotLimit);
    EXPECT_EQ (run, DravoTest::LimitedRun::succeeded);
    EXPECT_EQ (in ("Export.mid").loadFileAsString(), "old");
    EXPECT_EQ (hiddenEntriesInFolder(), 0);
}

// Starting a second save dismisses the first dialog. The first save never reports, even when its
// chooser answers late with a file or with a cancel, and a finished chooser's second answer is
// ignored.
TEST_F (SaveFlow, ANewSaveAbandonsTheOpenOneAndItsLateAnswers)
{
    std::vector<Save::Result> firstResults;
    Save controller (dialogs.backend());
    controller.save (parent, clipBytes ("first"), "first", "Pattern", {}, [&] (Save::Result r) { firstResults.push_back (r); });
    const int dismissalsBefore = dialogs.dismissals;
    startSave (controller, clipBytes ("second"), "second");
    EXPECT_GT (dialogs.dismissals, dismissalsBefore);

    ASSERT_EQ (dialogs.choosers.size(), 2u);
    dialogs.choosers[0].onChosen (in ("first.mid")); // the abandoned dialog answers late
    dialogs.choosers[0].onChosen (juce::File());
    EXPECT_FALSE (in ("first.mid").exists());
    EXPECT_TRUE (results.empty());

    dialogs.choosers[1].onChosen (in ("second.mid"));
    dialogs.choosers[1].onChosen (in ("again.mid")); // a second answer of the finished dialog
    EXPECT_TRUE (firstResults.empty());
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, Save::saved);
    EXPECT_EQ (in ("second.mid").loadFileAsString(), "second");
    EXPECT_FALSE (in ("again.mid").exists());
}

// After cancel() the open question's answer writes nothing and reports nothing. The vectors are
// not cleared, so the second save's calls sit at index 1.
TEST_F (SaveFlow, ALateReplaceAnswerOfAnAbandonedQuestionDoesNothing)
{
    in ("Export.mid").replaceWithText ("old");
    Save controller (dialogs.backend());
    startSave (controller);
    dialogs.choosers[0].onChosen (in ("Export.mid"));
    ASSERT_EQ (dialogs.questions.size(), 1u);

    controller.cancel();
    dialogs.questions[0].onAnswer (true);
    EXPECT_EQ (in ("Export.mid").loadFileAsString(), "old");
    EXPECT_TRUE (results.empty());

    // An answer given twice counts once.
    startSave (controller);
    dialogs.choosers[1].onChosen (in ("Export.mid"));
    // The first answer (decline) is the one that counts; the later true neither replaces the file
    // nor adds a second result.
    dialogs.questions[1].onAnswer (false);
    dialogs.questions[1].onAnswer (true);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, Save::cancelled);
    EXPECT_EQ (in ("Export.mid").loadFileAsString(), "old");
}

// First block: destroying the parent closes the open chooser, and its late answer writes nothing.
// Second block: the chooser's callback is copied out so it outlives the controller; calling it
// afterwards creates no file and gives no result.
TEST_F (SaveFlow, NoResultOnceTheParentOrTheControllerIsGone)
{
    {
        auto doomed = std::make_unique<juce::Component>();
        Save controller (dialogs.backend());
        controller.save (*doomed, clipBytes(), "a", "Pattern", {}, [this] (Save::Result r) { results.push_back (r); });
        const int dismissalsBefore = dialogs.dismissals;
        doomed.reset();
        EXPECT_GT (dialogs.dismissals, dismissalsBefore) << "the open dialog is closed with its parent";
        dialogs.choosers.back().onChosen (in ("a.mid"));
        EXPECT_FALSE (in ("a.mid").exists());
    }
    {
        std::function<void (juce::File)> late;
        {
            Save controller (dialogs.backend());
            startSave (controller);
            late = dialogs.choosers.back().onChosen;
        }
        late (in ("late.mid"));
        EXPECT_FALSE (in ("late.mid").exists());
    }
    EXPECT_TRUE (results.empty());
}

// Once showError is set, failures go to it instead of the result callback, together with a retry
// function that takes a new file. onFileWritten runs before the result is delivered. retry is
// overwritten at each showError call, so each retry uses the latest one.
TEST_F (SaveFlow, FailuresGoToTheErrorHandlerWhichMayRetry)
{
    std::vector<Save::Result> shown;
    std::function<void (juce::File)> retry;
    std::vector<juce::File> written;
    auto backend = dialogs.backend();
    backend.showError = [&] (const Save::Result& failure, std::function<void (juce::File)> again) {
        shown.push_back (failure);
        retry = again;
    };
    backend.onFileWritten = [&] (const juce::File& f) {
        written.push_back (f);
        EXPECT_TRUE (results.empty()) << "told before the result";
    };

    in ("Sub").createDirectory();
    in ("Export.mid").replaceWithText ("old");
    Save controller (backend);
    startSave (controller);
    dialogs.choosers[0].onChosen (in ("Sub"));
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].message, "The destination is a directory.");
    EXPECT_TRUE (results.empty());

    // Retrying with an existing file raises the replace question again. Declining it reaches
    // showError as cancelled and is not a final result.
    retry (in ("Export.mid"));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    dialogs.questions[0].onAnswer (false);
    ASSERT_EQ (shown.size(), 2u) << "a declined replacement reaches the error handler";
    EXPECT_EQ (shown[1].status, Save::cancelled);

    retry (in ("fresh.mid"));
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, Save::saved);
    // Only the file that was actually saved is reported as written; the declined Export.mid is
    // not.
    EXPECT_EQ (written, std::vector<juce::File> { in ("fresh.mid") });
    EXPECT_EQ (in ("Export.mid").loadFileAsString(), "old");
}

//==============================================================================
namespace
{
// Returns null when no component is modal or when the modal one is not an AlertWindow.
juce::AlertWindow* openReplaceQuestion() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

// Searches direct children only and returns the first TextButton whose text matches exactly, or
// null if there is none.
juce::TextButton* buttonCalled (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
} // namespace

// Uses the real replace question from the default backend, while the chooser stays scripted so no
// native file dialog opens.
class NativeReplaceQuestion : public SaveFlow
{
protected:
    Save::Backend nativeQuestionWithScriptedChooser()
    {
        // Only the chooser and the start folder are replaced, so confirmReplace and the other
        // hooks are the defaults.
        auto backend = Save::defaultBackend();
        // The temporary backend's chooser captures dialogs, so its calls still land in
        // dialogs.choosers.
        backend.chooser = dialogs.backend().chooser;
        backend.initialDirectory = [this] { return folder; };
        return backend;
    }

    // Writes "old" to Export.mid, starts a save, and answers the chooser with that file. It then
    // pumps messages until the modal question appears, because it opens asynchronously.
    void chooseExistingFile (Save& controller, juce::Component& owner)
    {
        in ("Export.mid").replaceWithText ("old");
        controller.save (owner, clipBytes(), "Export", "Pattern", {}, [this] (Save::Result r) { results.push_back (r); });
        dialogs.choosers.back().onChosen (in ("Export.mid"));
        DravoTest::pumpUntil ([] { return openReplaceQuestion() != nullptr; });
    }
};

// The parent is put on the desktop so the question has an on-screen owner. Escape must cancel, and
// describeResult gives an empty text for a cancellation.
TEST_F (NativeReplaceQuestion, AsksWithTheFilesPathAndEscapeCancels)
{
    parent.setBounds (100, 100, 400, 300);
    parent.addToDesktop (0);
    parent.setVisible (true);
    Save controller (nativeQuestionWithScriptedChooser());
    chooseExistingFile (controller, parent);

    auto* question = openReplaceQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace MIDI file?");
    // The message as the window gives it to assistive technology: title, ". ", message.
    EXPECT_EQ (question->getDescription(), "Replace MIDI file?. A file already exists at:\n" + in ("Export.mid").getFullPathName());
    EXPECT_EQ (question->getNumButtons(), 2);
    EXPECT_NE (buttonCalled (*question, "Replace"), nullptr);
    EXPECT_NE (buttonCalled (*question, "Cancel"), nullptr);
    EXPECT_TRUE (question->isAlwaysOnTop());
    EXPECT_TRUE (results.empty());

    DravoTest::pressKey (*question, juce::KeyPress (juce::KeyPress::escapeKey));
    DravoTest::pumpUntil ([this] { return ! results.empty(); });
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, Save::cancelled);
    EXPECT_EQ (Save::describeResult (results[0], "Pattern"), "");
    EXPECT_EQ (in ("Export.mid").loadFileAsString(), "old");
    EXPECT_EQ (openReplaceQuestion(), nullptr);
}

TEST_F (NativeReplaceQuestion, ClickingReplaceOverwrites)
{
    parent.setBounds (100, 100, 400, 300);
    parent.addToDesktop (0);
    parent.setVisible (true);
    Save controller (nativeQuestionWithScriptedChooser());
    chooseExistingFile (controller, parent);

    auto* question = openReplaceQuestion();
    ASSERT_NE (question, nullptr);
    auto* replace = buttonCalled (*question, "Replace");
    ASSERT_NE (replace, nullptr);
    // The button's bounds are relative to the question, which is the component the click is sent
    // to, so their centre lands on the button.
    DravoTest::click (*question, replace->getBounds().getCentre().toFloat());
    DravoTest::pumpUntil ([this] { return ! results.empty(); });

    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, Save::saved);
    EXPECT_EQ (in ("Export.mid").loadFileAsString(), "MThd-new-clip");
    // A saved result is described as "<label> MIDI saved to " followed by the full path.
    EXPECT_EQ (Save::describeResult (results[0], "Pattern"), "Pattern MIDI saved to " + in ("Export.mid").getFullPathName());
}

// The owner is held in a unique_ptr so it can be destroyed while its question is open. The
// question then closes without a result and the file keeps "old".
TEST_F (NativeReplaceQuestion, DeletingTheParentClosesTheQuestionWithoutAResult)
{
    auto owner = std::make_unique<juce::Component>();
    owner->setBounds (100, 100, 400, 300);
    owner->addToDesktop (0);
    owner->setVisible (true);
    Save controller (nativeQuestionWithScriptedChooser());
    chooseExistingFile (controller, *owner);
    ASSERT_NE (openReplaceQuestion(), nullptr);

    owner.reset();
    DravoTest::pumpUntil ([] { return openReplaceQuestion() == nullptr; });
    EXPECT_EQ (openReplaceQuestion(), nullptr);
    EXPECT_TRUE (results.empty());
    EXPECT_EQ (in ("Export.mid").loadFileAsString(), "old");
}
