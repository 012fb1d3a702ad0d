/*
 * Tests the processor's kit save path as the kit editor drives it. Each save goes through
 * saveDeviceProfile with a revision and a shared conflict flag. The tests check the result
 * message, the flag, the caller's profile, the json files in the profile folder and the kit change
 * counter. A refused save must leave the profile, the file count and the counter as they were, and
 * must say whether the refusal is a conflict. A successful save tidies names and labels, writes
 * the file whose SHA-256 is the new revision, and updates both the live and playback models.
 */
#include "engine/processor/DravoAudioProcessor.h"

#include "kit/platform/UserDataFolder.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <functional>

using DeviceProfiles::DeviceProfile;

namespace
{
// A kit as the kit editor hands it over: six rows of one or more sounds each.
DeviceProfile editedKit (const juce::String& name)
{
    DeviceProfile kit;
    kit.id = "user_edited";
    kit.name = name;
    kit.vendor = "Vendor";
    kit.isFactory = false;
    // Each row uses notes n and n + 1, so no row repeats a note, and defaultIndex 1 makes the
    // second variant the default; for example, row 0 holds 36 and 37, with 37 as the default.
    const int notes[] = { 36, 38, 45, 50, 42, 46 };
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        auto& mapping = kit.instruments[row];
        mapping.variants = { { notes[row], "Sound", false }, { notes[row] + 1, "Other", false } };
        mapping.defaultIndex = 1;
        mapping.channel = 1;
    }
    return kit;
}

// Wraps one processor in a temporary home. Every save passes the same conflict flag by reference,
// so a test reads it after each call to see what the processor set.
struct KitEditor
{
    // Takes the profile by reference: on success the processor rewrites it into the saved form,
    // with a new id and tidied names, which the tests then compare.
    juce::Result save (DeviceProfile& profile, bool asNew, const juce::String& revision = {})
    {
        return processor.saveDeviceProfile (profile, asNew, revision, conflict);
    }

    // Saves a copy of the kit as new and returns the saved form.
    DeviceProfile saveNew (const DeviceProfile& kit)
    {
        auto copy = kit;
        const auto result = save (copy, true);
        // Non-fatal check, so a failed save still returns the copy and the calling test goes on to
        // report its own mismatches.
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return copy;
    }

    // Dereferences the lookup without a check, so callers use it only for ids that have already
    // been saved.
    juce::String storedRevision (const juce::String& id) { return processor.findStoredDeviceProfile (id)->computeRevision(); }

    juce::File folder() const { return DeviceProfiles::getProfilesFolder(); }
    juce::File fileOf (const juce::String& id) const { return folder().getChildFile (id + ".json"); }
    // Counts only *.json files in the profile folder, which lets a test show that a refused save
    // wrote nothing.
    int fileCount() const { return folder().getNumberOfChildFiles (juce::File::findFiles, "*.json"); }

    // Writes a profile's JSON straight into the folder, as another writer would, without touching
    // the processor's models or counter.
    void writeBypassingProcessor (const DeviceProfile& profile) const
    {
        // Creates the folder chain first, since the profile folder may not exist before the first
        // save.
        ASSERT_TRUE (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder()).wasOk());
        ASSERT_TRUE (fileOf (profile.id).replaceWithText (DeviceProfiles::profileJsonText (profile), false, false, nullptr));
    }

    // Declared before processor, so the home exists when the processor is built and outlives it.
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    // Starts true, so a save that leaves it false shows the processor cleared it rather than
    // skipping it.
    bool conflict = true;
};

// Checks one refused save: the result fails with exactly this message and the conflict flag
// matches. The profile passed in, the number of json files and the kit change counter must all be
// unchanged.
void expectSaveRefused (KitEditor& editor, const DeviceProfile& kit, bool asNew, const juce::String& revision, const juce::String& message,
                        bool conflict)
{
    auto profile = kit;
    // These snapshots are taken before the save, so any write or model change that slips through a
    // refusal shows up as a difference.
    const auto counter = editor.processor.kitChangeCounter.load();
    const auto files = editor.fileCount();
    const auto result = editor.save (profile, asNew, revision);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), message);
    EXPECT_EQ (editor.conflict, conflict);
    EXPECT_EQ (profile, kit);
    EXPECT_EQ (editor.fileCount(), files);
    EXPECT_EQ (editor.processor.kitChangeCounter.load(), counter);
}
} // namespace

TEST (KitEditorSave, EditsThatCannotBeSavedAreRefusedInOrder)
{
    KitEditor editor;
    using Edit = std::function<void (DeviceProfile&)>;
    struct Case
    {
        Edit edit;
        const char* message;
    };
    // Each case breaks one rule of an otherwise valid kit, and rows count from 1 in messages, so
    // instruments key 2 is "Row 3". The accented name has 129 characters but 258 UTF-8 bytes
    // inside its spaces, which shows the length limit counts bytes.
    const Case cases[] = {
        { [] (DeviceProfile& k) { k.name = " \t "; }, "Enter a profile name." },
        { [] (DeviceProfile& k) { k.name = juce::String::repeatedString ("a", 257); }, "Profile name is too long." },
        { [] (DeviceProfile& k) { k.name = " " + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 129) + " "; },
          "Profile name is too long." },
        { [] (DeviceProfile& k) { k.instruments.erase (2); }, "Row 3: use 1 to 128 sound variants." },
        { [] (DeviceProfile& k) { k.instruments[3].variants.clear(); }, "Row 4: use 1 to 128 sound variants." },
        { [] (DeviceProfile& k) {
             // 129 variants is one more than the 128 the message allows.
             k.instruments[0].variants.resize (129, { 1, "x", false });
         },
          "Row 1: use 1 to 128 sound variants." },
        { [] (DeviceProfile& k) { k.instruments[1].defaultIndex = -1; }, "Row 2: invalid default note or channel." },
        { [] (DeviceProfile& k) { k.instruments[1].defaultIndex = 2; }, "Row 2: invalid default note or channel." },
        { [] (DeviceProfile& k) { k.instruments[1].channel = 0; }, "Row 2: invalid default note or channel." },
        { [] (DeviceProfile& k) { k.instruments[1].channel = 17; }, "Row 2: invalid default note or channel." },
        { [] (DeviceProfile& k) { k.instruments[0].variants[1].note = 128; }, "Row 1: MIDI note must be from 0 to 127." },
        { [] (DeviceProfile& k) { k.instruments[0].variants[0].note = -1; }, "Row 1: MIDI note must be from 0 to 127." },
        { [] (DeviceProfile& k) {
             // Two variants in one row share note 42, and the message names both that note and the
             // row.
             k.instruments[4].variants = { { 42, "a", false }, { 42, "b", false } };
         },
          "Row 5: MIDI note 42 is already used by another variant." },
        { [] (DeviceProfile& k) { k.instruments[5].variants[1].label = std::string (257, 'x'); }, "Row 6: variant name is too long." },
        { [] (DeviceProfile& k) {
             // Row 6 and row 5 both break a rule, yet row 5's message is expected, so rows are
             // checked in order and the first fault found is reported.
             k.instruments[5].variants[1].label = std::string (257, 'x');
             k.instruments[4].channel = 0;
         },
          "Row 5: invalid default note or channel." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto kit = editedKit ("Kit");
        c.edit (kit);
        // Every case is refused in the same way whether saving as new or over a kit, and never as
        // a conflict. So validation runs before the revision and store checks, which would
        // otherwise refuse this unsaved id in a different way.
        for (const bool asNew : { true, false })
            expectSaveRefused (editor, kit, asNew, juce::String::repeatedString ("a", 64), c.message, false);
    }
}

TEST (KitEditorSave, SavesOverOnlyAStoredUserKitWithARevision)
{
    KitEditor editor;
    // A factory profile is refused even when it carries its own current revision.
    auto factory = *editor.processor.liveModel.findProfile ("gm_standard");
    expectSaveRefused (editor, factory, false, factory.computeRevision(), "Factory profiles are read-only. Save a personal kit copy.",
                       false);

    const auto saved = editor.saveNew (editedKit ("Kit"));
    // An empty revision, a malformed one and a 65-character one (the stored 64 hex digits plus
    // "0") all fail to match. Each gives a plain refusal that is not a conflict.
    for (const auto& revision : { juce::String(), juce::String ("abc"), editor.storedRevision (saved.id) + "0" })
        expectSaveRefused (editor, saved, false, revision, "Reload the profile before saving it.", false);

    // The same content under an id with no stored file is reported as a removed profile, and
    // counts as a conflict.
    auto gone = saved;
    gone.id = "user_gone";
    expectSaveRefused (editor, gone, false, saved.computeRevision(), "The profile was removed. Your edits have been kept.", true);

    auto elsewhere = saved;
    elsewhere.name = "Changed elsewhere";
    // The revision is read before the outside write, so it is the one the editor opened, and it no
    // longer matches the file.
    const auto revision = editor.storedRevision (saved.id);
    editor.writeBypassingProcessor (elsewhere);
    auto edited = saved;
    edited.name = "Mine";
    expectSaveRefused (editor, edited, false, revision, "The profile changed elsewhere. Your edits have been kept.", true);
    // The refused save leaves the other writer's file exactly as it was written.
    EXPECT_EQ (editor.fileOf (saved.id).loadFileAsString(), DeviceProfiles::profileJsonText (elsewhere));
}

TEST (KitEditorSave, AFolderThatCannotBeWrittenKeepsTheEdits)
{
    KitEditor editor;
    // Writing a placeholder creates the folder chain. The folder is then swapped for a plain file,
    // so the profile folder path cannot become a directory.
    editor.writeBypassingProcessor (editedKit ("Placeholder"));
    ASSERT_TRUE (editor.folder().deleteRecursively());
    ASSERT_TRUE (editor.folder().replaceWithText ("not a folder"));
    auto kit = editedKit ("Kit");
    const auto result = editor.save (kit, true);
    EXPECT_EQ (result.getErrorMessage(), "Could not write the profile. Your edits have been kept.");
    EXPECT_FALSE (editor.conflict);
    // kit is compared with a fresh editedKit, showing that the refused save did not tidy or rename
    // the caller's copy.
    EXPECT_EQ (kit, editedKit ("Kit"));
    // The active kit stays the startup default.
    EXPECT_EQ (editor.processor.liveModel.getActiveProfileId(), "gm_standard");
}

// A folder where the kits' lock file belongs: the save is refused, names that file and keeps the
// edits.
TEST (KitEditorSave, ALockFileThatCannotBeUsedIsNamedAndTheEditsKept)
{
    KitEditor editor;
    // A directory at the lock file's path makes the lock unusable, and the error message quotes
    // the lock file's name.
    const auto lockFile = zavrok::platform::NamedLock::lockFileFor (DeviceProfiles::profileStoreLockName);
    ASSERT_TRUE (lockFile.createDirectory());
    auto kit = editedKit ("Kit");
    const auto result = editor.save (kit, true);
    EXPECT_EQ (result.getErrorMessage(),
               "Could not write the profile: the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is a "
               "folder. Your edits have been kept.");
    EXPECT_EQ (kit, editedKit ("Kit"));
    EXPECT_EQ (editor.processor.liveModel.getActiveProfileId(), "gm_standard");
}

// A stopped or hung instance in another host keeps the kits' lock: saving as new and saving over
// a kit are refused after the bounded wait with a message naming what is busy, not as a conflict,
// and the edits are kept.
TEST (KitEditorSave, AnotherInstanceKeepingTheKitsLockKeepsTheEdits)
{
    KitEditor editor;
    const auto saved = editor.saveNew (editedKit ("Kit"));
    auto changed = saved;
    changed.name = "Renamed";
    const auto revision = editor.storedRevision (saved.id);

    // Shortens the lock wait to 100 ms so the refusal comes quickly.
    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
    // Holds the kits' lock as another process would for the rest of the test.
    DravoTest::LockHeldElsewhere holder (DeviceProfiles::profileStoreLockName);
    ASSERT_TRUE (holder.isHolding());
    const char* const message = "Another Dravo instance is saving MIDI kits - try again. Your edits have been kept.";
    expectSaveRefused (editor, editedKit ("Other"), true, {}, message, false);
    expectSaveRefused (editor, changed, false, revision, message, false);
    // The refused overwrite left the stored file, and so its revision, unchanged.
    EXPECT_EQ (editor.storedRevision (saved.id), revision);
}

TEST (KitEditorSave, SaveAsNewTidiesNamesActivatesAndWritesTheWrittenForm)
{
    KitEditor editor;
    // Gives the name outer spaces, makes the labels blank, whitespace-only or padded, and sets
    // isDefault flags that disagree with defaultIndex, to show what the save rewrites.
    auto kit = editedKit ("  Studio  ");
    kit.instruments[1].variants = { { 38, "", false }, { 40, "   ", true }, { 37, " Rim ", true } };
    kit.instruments[1].defaultIndex = 2;
    kit.instruments[0].channel = 10;

    const auto counter = editor.processor.kitChangeCounter.load();
    auto saved = kit;
    // Save-as-new disregards the revision argument.
    ASSERT_TRUE (editor.save (saved, true, "ignored").wasOk());
    EXPECT_FALSE (editor.conflict);

    EXPECT_EQ (saved.name, "Studio");
    EXPECT_TRUE (saved.id.startsWith ("user_"));
    // "user_" plus 32 lowercase hex digits gives 37 characters.
    EXPECT_EQ (saved.id.length(), 37);
    EXPECT_TRUE (saved.id.substring (5).containsOnly ("0123456789abcdef"));
    EXPECT_FALSE (saved.isFactory);
    // Blank and whitespace-only labels become note names (38 gives "D1", 40 gives "E1"), while a
    // non-blank label keeps its spaces. isDefault is rewritten from defaultIndex 2, so only the
    // third variant is marked.
    const std::vector<Dravo::NoteChoice> snare = { { 38, "D1", false }, { 40, "E1", false }, { 37, " Rim ", true } };
    EXPECT_EQ (saved.instruments[1].variants, snare);
    // Row 0 keeps defaultIndex 1 from editedKit, so its second variant becomes the default even
    // though both were given false.
    EXPECT_TRUE (saved.instruments[0].variants[1].isDefault);
    EXPECT_FALSE (saved.instruments[0].variants[0].isDefault);

    const auto file = editor.fileOf (saved.id);
    EXPECT_EQ (file.loadFileAsString(), DeviceProfiles::profileJsonText (saved));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The revision is the hex SHA-256 of the bytes written to the file.
    EXPECT_EQ (juce::SHA256 (bytes).toHexString(), saved.computeRevision());
    EXPECT_EQ (editor.storedRevision (saved.id), saved.computeRevision());

    // Both the live and the playback models switch to the new kit: row 1 plays only its default
    // note 37, and row 0 uses the channel set above.
    for (auto* model : { &editor.processor.liveModel, &editor.processor.playbackModel })
    {
        EXPECT_EQ (model->getActiveProfileId(), saved.id);
        EXPECT_EQ (model->getInstrumentChannel (0), 10);
        EXPECT_EQ (model->getSelectedNotes (1), std::vector<int> { 37 });
    }
    // A successful save bumps the counter exactly once.
    EXPECT_EQ (editor.processor.kitChangeCounter.load(), counter + 1);
}

TEST (KitEditorSave, ANewKitGetsTheFirstFreeNumberedName)
{
    KitEditor editor;
    // Names clash ignoring case: "Kit" meets "KIT" and "Kit (2)" meets "kit (2)", so the first
    // free suffix is 3.
    editor.saveNew (editedKit ("KIT"));
    editor.saveNew (editedKit ("kit (2)"));
    EXPECT_EQ (editor.saveNew (editedKit ("Kit")).name, "Kit (3)");

    const auto factory = *editor.processor.liveModel.findProfile ("gm_standard");
    // Copying a factory kit as new gives it a user id and a suffixed name, and leaves the factory
    // kit in place.
    const auto copy = editor.saveNew (factory);
    EXPECT_EQ (copy.name, factory.name + " (2)");
    EXPECT_TRUE (copy.id.startsWith ("user_"));
    EXPECT_TRUE (editor.processor.liveModel.findProfile ("gm_standard").has_value());

    // A 256-byte name is at the limit, so its second copy drops 4 bytes of the base to fit " (2)",
    // giving 252 + 4 = 256 bytes.
    const auto full = juce::String::repeatedString ("m", 256);
    editor.saveNew (editedKit (full));
    const auto shortened = editor.saveNew (editedKit (full)).name;
    EXPECT_EQ (shortened, juce::String::repeatedString ("m", 252) + " (2)");
    EXPECT_EQ (shortened.getNumBytesAsUTF8(), 256u);

    // 254 bytes of "n" plus a two-byte é reach 256. Trimming the base to 252 bytes cannot keep
    // half of é, so it drops é and two n's.
    const auto accented = juce::String::repeatedString ("n", 254) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));
    ASSERT_EQ (accented.getNumBytesAsUTF8(), 256u);
    editor.saveNew (editedKit (accented));
    EXPECT_EQ (editor.saveNew (editedKit (accented)).name, juce::String::repeatedString ("n", 252) + " (2)");
}

TEST (KitEditorSave, SavingTheActiveKitOverItselfPlaysItsNewChannels)
{
    KitEditor editor;
    auto saved = editor.saveNew (editedKit ("Kit"));

    // A row-header change lives in memory only; the stored revision still opens the save.
    {
        // Changes a row channel in the live model only, under its lock. The stored file and its
        // revision stay as they were, as the next check shows.
        const juce::SpinLock::ScopedLockType scoped (editor.processor.liveModel.lock);
        ASSERT_TRUE (editor.processor.liveModel.setInstrumentChannel (2, 5));
    }
    const auto revision = editor.storedRevision (saved.id);
    EXPECT_EQ (revision, saved.computeRevision());

    auto edited = saved;
    edited.name = "Renamed";
    edited.instruments[0].channel = 12;
    const auto counter = editor.processor.kitChangeCounter.load();
    // The revision is passed in upper case and still matches, so the comparison ignores case.
    ASSERT_TRUE (editor.save (edited, false, revision.toUpperCase()).wasOk());
    EXPECT_FALSE (editor.conflict);
    EXPECT_EQ (edited.id, saved.id);
    EXPECT_EQ (editor.storedRevision (saved.id), edited.computeRevision());
    // There is still only one file, because the save replaced the kit's file under the same id.
    EXPECT_EQ (editor.fileCount(), 1);
    for (auto* model : { &editor.processor.liveModel, &editor.processor.playbackModel })
    {
        EXPECT_EQ (model->getActiveProfileId(), saved.id);
        // The active kit now plays row 0 on the saved channel 12.
        EXPECT_EQ (model->getInstrumentChannel (0), 12);
        EXPECT_EQ (model->findProfile (saved.id)->name, "Renamed");
    }
    EXPECT_EQ (editor.processor.kitChangeCounter.load(), counter + 1);
}

TEST (KitEditorSave, SavingAnInactiveKitKeepsTheActiveOne)
{
    KitEditor editor;
    const auto first = editor.saveNew (editedKit ("First"));
    const auto second = editor.saveNew (editedKit ("Second"));
    // Each save-as-new activates the kit it wrote, so second is the active kit here.
    ASSERT_EQ (editor.processor.liveModel.getActiveProfileId(), second.id);

    auto edited = first;
    edited.instruments[0].channel = 3;
    ASSERT_TRUE (editor.save (edited, false, editor.storedRevision (first.id)).wasOk());
    for (auto* model : { &editor.processor.liveModel, &editor.processor.playbackModel })
    {
        EXPECT_EQ (model->getActiveProfileId(), second.id);
        // The active kit's row 0 stays on channel 1, while the stored first kit now holds 3.
        EXPECT_EQ (model->getInstrumentChannel (0), 1);
        EXPECT_EQ (model->findProfile (first.id)->instruments.at (0).channel, 3);
    }
}
