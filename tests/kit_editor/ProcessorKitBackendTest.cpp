// The kit editor's backend record filled over a real processor in a temporary home: note capture
// through the plug-in's MIDI input, auditions and previews heard at the next block, host MIDI
// activity, deleting and activating kits on disk.
#include "kit_editor/ProcessorKitBackend.h"

#include "engine/kits/NoteCapture.h"
#include "tests/kit_editor/KitTestSupport.h"
#include "tests/support/LockHeldElsewhere.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// Samples per block in nextBlock, so input messages land at sample 0 of a 512-sample block.
constexpr int blockSize = 512;

// A real processor behind the backend under test. The backend's question slot is left empty, and
// its activation callback counts how often a kit switch was reported.
struct BackendFixture : ::testing::Test
{
    BackendFixture()
    {
        // With the transport stopped, playBlockWithInput does not advance it, so a block's output
        // holds only what input and auditions cause.
        harness.playHead.playing = false;
        // The first option is the empty question slot that the first test expects; the second
        // counts activations.
        backend = makeProcessorKitBackend (processor(), { {}, [this] { ++activations; } });
    }

    DravoAudioProcessor& processor() { return *harness.processor; }

    // Only note-ons and note-offs from the output come back, stamped with absolute sample
    // positions.
    std::vector<DravoTest::Message> nextBlock (const std::vector<juce::MidiMessage>& input = {})
    {
        return KitTest::playBlockWithInput (harness, blockSize, input);
    }

    DravoTest::Harness harness;
    KitEditorBackend backend;
    int activations = 0;
};

// It is sent with velocity 0 below, so it must be one no other part of these tests sounds.
constexpr int inputNote = 100; // a note no audition or pattern of these tests plays
} // namespace

TEST_F (BackendFixture, TheWindowLeavesTheQuestionSlotEmptyForTheFallbackAndTheFallbackFillsOnlyAnEmptySlot)
{
    EXPECT_FALSE (backend.showMessageBox);
    // installDefaultMessageBox fills the slot only because makeProcessorKitBackend left it empty.
    installDefaultMessageBox (backend);
    EXPECT_TRUE (backend.showMessageBox);

    int asked = 0;
    // This backend carries a question function of its own, so the fallback must not replace it;
    // the call below reaches it and counts once.
    auto windowQuestion = makeProcessorKitBackend (
        processor(), { [&asked] (juce::MessageBoxOptions, KitEditorBackend::MessageBoxResult) { ++asked; }, nullptr });
    installDefaultMessageBox (windowQuestion);
    windowQuestion.showMessageBox (juce::MessageBoxOptions(), nullptr);
    EXPECT_EQ (asked, 1) << "the window's own question stays";
}

TEST_F (BackendFixture, ACaptureTakesTheFirstNoteOnAtTheMidiInputAndStaleTokensChangeNothing)
{
    // Starting a capture again while one is armed hands out the next token and makes the earlier
    // one stale.
    const auto first = backend.beginNoteCapture();
    const auto second = backend.beginNoteCapture();
    EXPECT_NE (first, 0u);
    EXPECT_EQ (second, first + 1) << "each capture gets the next token";

    // A note-on with velocity 0 is a note-off in MIDI, so it is skipped. 64 is the first real
    // note-on and is captured; 65 comes later and is ignored.
    nextBlock ({ juce::MidiMessage::noteOn (3, inputNote, (juce::uint8) 0), juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90),
                 juce::MidiMessage::noteOn (3, 65, (juce::uint8) 90) });

    EXPECT_FALSE (backend.takeCapturedNote (first).has_value()) << "a restarted capture cannot be taken with the old token";
    // Ending a capture with the stale token must not disturb the capture the second token owns,
    // which is still taken below.
    backend.endNoteCapture (first);
    EXPECT_EQ (backend.takeCapturedNote (second), std::optional<int> (64)) << "the first note-on with a velocity wins";
    EXPECT_FALSE (backend.takeCapturedNote (second).has_value()) << "a note is taken once";

    const auto third = backend.beginNoteCapture();
    EXPECT_FALSE (backend.takeCapturedNote (third).has_value()) << "armed, nothing played yet";
    // The low byte of noteCapture holds the capture state; the bits from 8 up hold the token, as
    // the store in the next test shows.
    EXPECT_EQ (processor().noteCapture.load() & 0xff, Dravo::NoteCapture::armed) << "and still armed";

    backend.endNoteCapture (third);
    nextBlock ({ juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100) });
    // After endNoteCapture the state is idle, so a later note-on is neither stored nor takeable.
    EXPECT_FALSE (backend.takeCapturedNote (third).has_value()) << "a note after the capture ended changes nothing";
    EXPECT_EQ (processor().noteCapture.load() & 0xff, Dravo::NoteCapture::idle);
}

TEST_F (BackendFixture, AfterTheLastTokenTheNextCaptureStartsAtOneNeverZero)
{
    // This puts the largest token in the token field. The next token wraps to 1, skipping 0, which
    // the capture test shows is never handed out.
    processor().noteCapture.store (Dravo::NoteCapture::tokenMask << 8);
    EXPECT_EQ (backend.beginNoteCapture(), 1u);
}

// Notes are valid from 0 to 127 and channels from 1 to 16; the accepted cases sit on the edges of
// those ranges.
TEST_F (BackendFixture, AuditionsOutsideTheMidiRangeAreRefusedAndQueueNothing)
{
    struct Case
    {
        const char* what;
        int note, channel;
        bool accepted;
    };
    const Case cases[] = {
        { "note 128", 128, 1, false },   { "note -1", -1, 1, false },           { "channel 0", 60, 0, false },
        { "channel 17", 60, 17, false }, { "note 0, channel 16", 0, 16, true }, { "note 127, channel 1", 127, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Draining a block first keeps a note queued by the previous case out of this case's
        // check.
        nextBlock(); // nothing left over
        std::vector<std::pair<int, int>> expected;
        if (c.accepted)
            expected.emplace_back (c.channel, c.note);

        // The held audition and the one-shot audition must agree. Each refused call queues
        // nothing, so the next block is empty; each accepted call gives exactly one (channel,
        // note) note-on.
        EXPECT_EQ (backend.startAuditionNote (c.note, c.channel), c.accepted);
        EXPECT_EQ (KitTest::noteOnsOf (nextBlock()), expected);
        // The held note is stopped before the one-shot audition, so its note-on can't mix into the
        // second check.
        backend.stopAuditionNote();

        EXPECT_EQ (backend.auditionNote (c.note, c.channel), c.accepted);
        EXPECT_EQ (KitTest::noteOnsOf (nextBlock()), expected);
    }
}

TEST_F (BackendFixture, AFullQueueRefusesAHeldNoteAndEndsTheHeldOne)
{
    // The held note is queued and the next block starts it, so isHoldingNote is true before the
    // queue is filled.
    ASSERT_TRUE (backend.startAuditionNote (50, 2));
    nextBlock();
    ASSERT_TRUE (processor().auditionQueue.isHoldingNote());

    int accepted = 0;
    // One-shot auditions are queued until one is refused, so the count shows the queue accepts
    // exactly ringSize entries.
    while (backend.auditionNote (51, 2))
        ++accepted;
    EXPECT_EQ (accepted, (int) Dravo::AuditionQueue::ringSize);
    // The held note is refused by the full queue, and the refusal also ends the note already held.
    EXPECT_FALSE (backend.startAuditionNote (52, 2));

    nextBlock();
    EXPECT_FALSE (processor().auditionQueue.isHoldingNote()) << "the refusal ends the held note at the next block";
}

TEST_F (BackendFixture, CancellingAuditionsSilencesWhatWasQueued)
{
    // The audition is queued but no block runs before the cancel, so the queued note must never
    // sound.
    ASSERT_TRUE (backend.auditionNote (40, 1));
    backend.cancelAuditions();
    EXPECT_TRUE (KitTest::noteOnsOf (nextBlock()).empty());
}

// A stored preview packs note + 1 in the low byte and the channel from bit 8 up. For example, note
// 0 on channel 16 gives 1 | 4096 = 4097, and note 127 on channel 1 gives 128 | 256 = 384. A
// refused case leaves 0 in every row.
TEST_F (BackendFixture, PreviewNotesReachBothModelsOnlyForValidRowsNotesAndChannels)
{
    struct Case
    {
        const char* what;
        int row, note, channel;
        int stored; // in row `row`, or row 0 when the row is out of range
    };
    const Case cases[] = {
        { "row 6", 6, 40, 2, 0 },
        { "row -1", -1, 40, 2, 0 },
        { "channel 0", 1, 40, 0, 0 },
        { "channel 17", 1, 40, 17, 0 },
        { "note 128", 1, 128, 2, 0 },
        { "row 5, note 0, channel 16", 5, 0, 16, 1 | (16 << 8) },
        { "row 0, note 127", 0, 127, 1, 128 | (1 << 8) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clearing first keeps the previous case's preview from being counted against this case's
        // rows.
        backend.clearPreviewNotes();
        backend.setPreviewNote (c.row, c.note, c.channel);
        // The live model and the playback model must both hold the same value in every row.
        for (auto* model : { &processor().liveModel, &processor().playbackModel })
            for (int row = 0; row < Dravo::numInstrumentRows; ++row)
                EXPECT_EQ (model->previewNotes[row].load(), row == juce::jlimit (0, 5, c.row) ? c.stored : 0) << "row " << row;
    }

    // After clearing, every row of both models reads 0, including the rows the accepted cases set.
    backend.clearPreviewNotes();
    for (auto* model : { &processor().liveModel, &processor().playbackModel })
        for (const auto& preview : model->previewNotes)
            EXPECT_EQ (preview.load(), 0);
}

TEST_F (BackendFixture, HostMidiActivityShowsHeldNotesCountsAndTheLastNote)
{
    // Before any input the snapshot reports no last note (-1) and a sequence of 0.
    auto snapshot = backend.getHostMidiActivity();
    EXPECT_EQ (snapshot.lastNote, -1);
    EXPECT_EQ (snapshot.lastSequence, 0);

    // The two note-ons come on different channels. held and noteOnCount are indexed by note number
    // alone, and lastSequence counts both note-ons, giving 2.
    nextBlock ({ juce::MidiMessage::noteOn (2, 38, (juce::uint8) 90), juce::MidiMessage::noteOn (5, 42, (juce::uint8) 90) });
    snapshot = backend.getHostMidiActivity();
    EXPECT_TRUE (snapshot.held[38]);
    EXPECT_TRUE (snapshot.held[42]);
    EXPECT_EQ (snapshot.noteOnCount[42], 1);
    EXPECT_EQ (snapshot.lastNote, 42);
    EXPECT_EQ (snapshot.lastSequence, 2);

    // The note-off on channel 2 releases 38 and leaves 42 held.
    nextBlock ({ juce::MidiMessage::noteOff (2, 38) });
    snapshot = backend.getHostMidiActivity();
    EXPECT_FALSE (snapshot.held[38]) << "released";
    EXPECT_TRUE (snapshot.held[42]);
}

TEST_F (BackendFixture, TheHostPlayingFlagIsTheProcessors)
{
    EXPECT_FALSE (backend.isHostPlaying());
    // The backend reads the processor's flag at the moment it is asked, with no copy taken at
    // construction.
    processor().hostPlaying = true;
    EXPECT_TRUE (backend.isHostPlaying());
}

TEST_F (BackendFixture, DeletesCheckRevisionAndIdBeforeAnyFileIsTouchedAndSucceedOnlyWhenTheFileIsGone)
{
    const auto kit = KitTest::userKit ("user_drums", "Drums");
    // The file is written outside the backend, and its SHA-256 equals computeRevision, so a
    // revision names the exact bytes on disk.
    KitTest::writeKitFile (kit);
    const auto revision = kit.computeRevision();
    const auto otherRevision = KitTest::userKit ("user_drums", "Changed").computeRevision();
    ASSERT_EQ (KitTest::sha256OfFile (KitTest::kitFile (kit.id)), revision);

    struct Case
    {
        const char* what;
        juce::String id, revision;
        const char* message;
        bool changedElsewhere;
    };
    // Malformed revisions (empty, 63 hex digits, or a non-hex digit) ask for a reload. Ids that
    // are paths, empty, or name an included kit cannot be deleted. Only a well-formed revision
    // that doesn't match the file counts as changed elsewhere.
    const Case cases[] = {
        { "no revision", kit.id, {}, "Reload the profile before deleting it.", false },
        { "63 digits", kit.id, revision.dropLastCharacters (1), "Reload the profile before deleting it.", false },
        { "not hexadecimal", kit.id, revision.replaceSection (0, 1, "g"), "Reload the profile before deleting it.", false },
        { "a path out of the folder", "../profiles/user_drums", revision, "Could not delete the profile.", false },
        { "an empty id", {}, revision, "Could not delete the profile.", false },
        { "an included kit", "gm_standard", revision, "Could not delete the profile.", false },
        { "a kit changed on disk since it was read", kit.id, otherRevision, "The profile changed elsewhere. Reload it before deleting.",
          true },
    };

    // The counter is read once before all refusals, so not one of the seven cases may bump it.
    const auto counter = processor().kitChangeCounter.load();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The flag starts opposite to the expected value, which proves deleteKit writes it in
        // every case.
        bool changedElsewhere = ! c.changedElsewhere;
        const auto result = backend.deleteKit (c.id, c.revision, changedElsewhere);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.message));
        EXPECT_EQ (changedElsewhere, c.changedElsewhere);
        EXPECT_TRUE (KitTest::kitFile (kit.id).existsAsFile());
    }
    EXPECT_EQ (processor().kitChangeCounter.load(), counter) << "no refusal tells the window about a change";

    // A kit file that is a link to a kit outside the folder: removing the link would leave the kit
    // readable elsewhere, and following it would remove a file outside the folder.
    const auto outside = harness.home.folder().getChildFile ("elsewhere.json");
    // The file outside holds a valid kit whose revision matches what is passed, so only the link
    // itself can cause the refusal.
    ASSERT_TRUE (
        outside.replaceWithText (DeviceProfiles::profileJsonText (KitTest::userKit ("user_linked", "Linked")), false, false, nullptr));
    // The symbolic link sits at the kit's own path in the profiles folder and points to the file
    // outside.
    ASSERT_TRUE (outside.createSymbolicLink (KitTest::kitFile ("user_linked"), true));
    bool changedElsewhere = false;
    EXPECT_TRUE (
        backend.deleteKit ("user_linked", KitTest::userKit ("user_linked", "Linked").computeRevision(), changedElsewhere).failed());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (KitTest::kitFile ("user_linked").isSymbolicLink());

    // An upper-case revision is accepted, so hex digits compare without regard to case.
    EXPECT_TRUE (backend.deleteKit (kit.id, revision.toUpperCase(), changedElsewhere).wasOk());
    EXPECT_FALSE (KitTest::kitFile (kit.id).exists());
    // A successful delete bumps the change counter, so the window refreshes.
    EXPECT_GT (processor().kitChangeCounter.load(), counter);
    EXPECT_EQ (processor().playbackModel.findProfile (kit.id), std::nullopt) << "the audio thread's model forgets it too";
}

// A stopped or hung instance in another host keeps the kits' lock: the delete is refused after the
// bounded wait with a message naming what is busy, not as a change elsewhere, and the kit stays.
TEST_F (BackendFixture, ADeleteWhileAnotherInstanceKeepsTheKitsLockNamesTheBusyLockAndKeepsTheKit)
{
    const auto kit = KitTest::userKit ("user_drums", "Drums");
    KitTest::writeKitFile (kit);
    {
        // The wait for the lock is cut to 100 ms inside this scope, so the refusal comes quickly.
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
        DravoTest::LockHeldElsewhere holder (DeviceProfiles::profileStoreLockName);
        ASSERT_TRUE (holder.isHolding());
        // It starts true so the check below proves a busy lock sets it to false.
        bool changedElsewhere = true;
        const auto result = backend.deleteKit (kit.id, kit.computeRevision(), changedElsewhere);
        EXPECT_EQ (result.getErrorMessage(), "Another Dravo instance is saving MIDI kits - try again");
        EXPECT_FALSE (changedElsewhere);
        EXPECT_TRUE (KitTest::kitFile (kit.id).existsAsFile());
    }
    // The holder has left its scope, so the lock is free and the same delete succeeds.
    bool changedElsewhere = true;
    EXPECT_TRUE (backend.deleteKit (kit.id, kit.computeRevision(), changedElsewhere).wasOk());
}

TEST_F (BackendFixture, DeletingTheActiveKitFallsBackToGeneralMidi)
{
    const auto kit = KitTest::userKit ("user_active", "Active");
    KitTest::writeKitFile (kit);
    // Activating first makes the deleted kit the active one.
    ASSERT_TRUE (backend.activateKit (kit.id).wasOk());
    ASSERT_EQ (backend.getActiveKitId(), kit.id);

    bool changedElsewhere = true;
    ASSERT_TRUE (backend.deleteKit (kit.id, kit.computeRevision(), changedElsewhere).wasOk());
    EXPECT_EQ (backend.getActiveKitId(), "gm_standard");
}

TEST_F (BackendFixture, ListingReadsTheFolderAfreshAndActivatingChangesWhatTheNextBlockPlays)
{
    auto song = processor().liveModel.getSectionedProject();
    // One section with a pattern of sixteen 'x' steps, so one second of playback surely sounds
    // notes from the active kit.
    song.sections = { DravoTest::sectionWith ("A", { DravoTest::patternWith ("p", { { 0, "x" + std::string (15, 'x') } }) }) };
    processor().liveModel.setSectionedProject (song);
    harness.playHead.playing = true;
    harness.moveTo (0.0);

    // Row 0 of this kit plays note 70 on channel 9, the only pair the playback check accepts.
    const auto kit = KitTest::userKit ("user_loud", "Loud", 70, 9);
    KitTest::writeKitFile (kit);

    const auto listed = backend.listKits();
    EXPECT_TRUE (std::any_of (listed.begin(), listed.end(), [&] (const auto& k) { return k.id == kit.id && ! k.isFactory; }))
        << "a kit written by another process is listed";
    // The included General MIDI kit is always listed first, ahead of any user kit.
    EXPECT_EQ (listed.front().id, "gm_standard");

    // A refused activation doesn't call the activation callback.
    EXPECT_EQ (backend.activateKit ("user_missing").getErrorMessage(), "Could not activate the profile.");
    EXPECT_EQ (activations, 0);

    const auto counter = processor().kitChangeCounter.load();
    const auto stamp = processor().changeStampMs.load();
    ASSERT_TRUE (backend.activateKit (kit.id).wasOk());
    EXPECT_EQ (activations, 1) << "the window forgets its pattern undo history";
    EXPECT_EQ (processor().kitChangeCounter.load(), counter + 1);
    EXPECT_EQ (processor().changeStampMs.load(), stamp) << "the window's own switch is no MCP change";
    EXPECT_EQ (processor().playheadSlot.load(), -1);

    // One second at 48000 samples, played in 512-sample blocks with the transport running.
    const auto heard = KitTest::noteOnsOf (harness.play (48000, blockSize));
    ASSERT_FALSE (heard.empty());
    for (const auto& [channel, note] : heard)
    {
        EXPECT_EQ (channel, 9);
        EXPECT_EQ (note, 70);
    }
}

TEST_F (BackendFixture, AnOverwriteOfAnIdThatIsNoPlainFileStemWritesNothing)
{
    // Each id is a path, empty or "." instead of a plain name, so any write would land outside the
    // profiles folder or on no file at all.
    for (const juce::String id : { "../escaped", "user/inner", "", "." })
    {
        SCOPED_TRACE (id);
        auto kit = KitTest::userKit (id, "Escaping");
        bool changedElsewhere = true;
        const auto result = backend.saveKit (kit, false, kit.computeRevision(), changedElsewhere);
        EXPECT_EQ (result.getErrorMessage(), "Could not write the profile. Your edits have been kept.");
        EXPECT_FALSE (changedElsewhere);
        // The refused save leaves the caller's kit object unchanged, its id included.
        EXPECT_EQ (kit.id, id) << "the kit is left as it was";
    }
    // This checks the path that "../escaped" would reach from the profiles folder under the
    // temporary home.
    EXPECT_FALSE (harness.home.folder().getChildFile (".config/ZAVROK/Dravo/escaped.json").exists());
    // No case created a kit file in the profiles folder either.
    EXPECT_EQ (KitTest::profilesFolder().getNumberOfChildFiles (juce::File::findFiles, "*.json"), 0);
}

// The window's own kit actions say what they did themselves: a kit saved as new (and activated),
// saved over, activated or deleted in the kit editor leaves the MCP change stamp alone, also when
// the bridge next describes the instance and reads the kit folder again. A kit file another
// program writes is a change from outside.
TEST_F (BackendFixture, TheWindowsOwnKitActionsLeaveTheMcpNoticeAlone)
{
    auto kit = KitTest::userKit ("user_mine", "Mine");
    bool changedElsewhere = false;
    // The order matters: "saved as new" creates the file that "saved over" and "deleted" then
    // need, and the revision comes from the same kit.
    const std::pair<const char*, std::function<juce::Result()>> actions[] = {
        { "saved as new", [&] { return backend.saveKit (kit, true, {}, changedElsewhere); } },
        { "saved over", [&] { return backend.saveKit (kit, false, kit.computeRevision(), changedElsewhere); } },
        { "General MIDI activated", [&] { return backend.activateKit ("gm_standard"); } },
        { "deleted", [&] { return backend.deleteKit (kit.id, kit.computeRevision(), changedElsewhere); } },
    };

    const auto stamp = processor().changeStampMs.load();
    for (const auto& [what, act] : actions)
    {
        SCOPED_TRACE (what);
        // The counter is read per action, so each action must bump it on its own.
        const auto counter = processor().kitChangeCounter.load();
        const auto result = act();
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_GT (processor().kitChangeCounter.load(), counter) << "the window refreshes its kit button";
        // Describing for MCP reads the kit folder again; the stamp must still match its value
        // before all four actions.
        processor().describeForMcp();
        EXPECT_EQ (processor().changeStampMs.load(), stamp);
    }

    // This file is written without the backend, so the next description counts it as an outside
    // change and moves the stamp.
    KitTest::writeKitFile (KitTest::userKit ("user_theirs", "Theirs"));
    processor().describeForMcp();
    EXPECT_NE (processor().changeStampMs.load(), stamp) << "a kit another program wrote";
}
