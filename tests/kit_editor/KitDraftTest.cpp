// The kit draft and its edit history without a window: loading, the shared drum sounds, row
// commits, the unsaved-change signature, the kit Save builds, and undo with its limits.
#include "kit_editor/KitEditHistory.h"

#include <gtest/gtest.h>

using DeviceProfiles::DeviceProfile;

namespace
{
// Builds a user kit, not a factory one, from rows keyed by instrument row index. The fixed name
// "Draft" is what the history tests expect after undoing back to the loaded state.
DeviceProfile kitWithRows (std::map<int, DeviceProfiles::InstrumentMapping> rows)
{
    DeviceProfile kit;
    kit.id = "user_draft";
    kit.name = "Draft";
    kit.isFactory = false;
    kit.instruments = std::move (rows);
    return kit;
}

// The braces fill the mapping in field order: sound list, index of the default sound, then MIDI
// channel. The channel is 1 unless given.
DeviceProfiles::InstrumentMapping row (std::vector<Dravo::NoteChoice> sounds, int defaultIndex = 0, int channel = 1)
{
    return { std::move (sounds), defaultIndex, channel };
}

// Gives every instrument row two sounds: a default at 36 + 2r and another at 37 + 2r. For example,
// row 2 holds 40 and 41 and row 5 holds 46 and 47. No two rows share a note, so edits to one row
// never reach another through a shared sound.
DeviceProfile fullKit()
{
    std::map<int, DeviceProfiles::InstrumentMapping> rows;
    for (int r = 0; r < Dravo::numInstrumentRows; ++r)
        rows[r] = row ({ { 36 + r * 2, "Sound", true }, { 37 + r * 2, "Other", false } });
    return kitWithRows (rows);
}

// Lists the notes in the mapping's own order. The merge tests below compare that order directly.
std::vector<int> notesOf (const DeviceProfiles::InstrumentMapping& mapping)
{
    std::vector<int> notes;
    for (const auto& sound : mapping.variants)
        notes.push_back (sound.note);
    return notes;
}

// Lists each sound's label in the mapping's own order, so each drum row can be checked for its own
// name on a shared note.
std::vector<std::string> labelsOf (const DeviceProfiles::InstrumentMapping& mapping)
{
    std::vector<std::string> labels;
    for (const auto& sound : mapping.variants)
        labels.push_back (sound.label);
    return labels;
}
} // namespace

TEST (KitDraft, LoadingGivesBothDrumRowsOneSoundListEachWithItsOwnDefaultAndNames)
{
    KitDraft draft;
    // Rows 2 and 3 are the two drum rows. Row 2 has 37 and 39, and row 3 has 39 and 51. Loading
    // merges them into one list, 37, 39, 51, in both rows. Note 39 appears once and keeps a
    // different label in each row.
    draft.load (kitWithRows ({ { 2, row ({ { 37, "Rim", true }, { 39, "Clap", false } }, 0) },
                               { 3, row ({ { 39, "Hand clap", false }, { 51, "Ride", true } }, 1) } }),
                "gm_standard");

    const auto& drum1 = draft.draftKit.instruments.at (2);
    const auto& drum2 = draft.draftKit.instruments.at (3);
    EXPECT_EQ (notesOf (drum1), (std::vector<int> { 37, 39, 51 }));
    EXPECT_EQ (notesOf (drum2), (std::vector<int> { 37, 39, 51 }));
    EXPECT_EQ (labelsOf (drum1), (std::vector<std::string> { "Rim", "Clap", "Ride" }));
    EXPECT_EQ (labelsOf (drum2), (std::vector<std::string> { "Rim", "Hand clap", "Ride" }));
    EXPECT_EQ (drum1.defaultIndex, 0);
    // Row 3's default was index 1, note 51. In the merged list 51 sits at index 2, so the index is
    // remapped by note rather than copied.
    EXPECT_EQ (drum2.defaultIndex, 2) << "Drum 2 keeps its default note 51";
    // The editable text fields show the default sound of each row: its note as text and its label
    // as the name.
    EXPECT_EQ (draft.fields.rows[3].note, "51");
    EXPECT_EQ (draft.fields.rows[3].name, "Ride");
    EXPECT_FALSE (draft.isDirty());
}

TEST (KitDraft, LoadingFillsMissingRowsAndClampsDefaultsAndChannels)
{
    KitDraft draft;
    // Row 0 asks for default 7 of one sound and channel 30. Row 1 has no sounds and default -2.
    // Row 4 is absent, as are all rows other than 0 and 1.
    draft.load (kitWithRows ({ { 0, row ({ { 36, "Kick", true } }, 7, 30) }, { 1, row ({}, -2, 4) } }), "gm_standard");

    struct Case
    {
        int row;
        const char* note;
        const char* name;
        int channel;
    };
    const Case cases[] = {
        { 0, "36", "Kick", 16 }, // a default past the end shows the last sound; a channel past 16 shows 16
        { 1, "60", "", 4 }, // a row without sounds
        { 4, "60", "", 1 }, // a missing row
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        EXPECT_EQ (draft.fields.rows[(size_t) c.row].note, c.note);
        EXPECT_EQ (draft.fields.rows[(size_t) c.row].name, c.name);
        EXPECT_EQ (draft.fields.rows[(size_t) c.row].channel, c.channel);
        const auto& mapping = draft.draftKit.instruments.at (c.row);
        // Whatever the input, every checked row comes out with at least one sound and a default
        // index inside the list.
        ASSERT_FALSE (mapping.variants.empty());
        EXPECT_GE (mapping.defaultIndex, 0);
        EXPECT_LT (mapping.defaultIndex, (int) mapping.variants.size());
    }
}

// Each case loads a fresh full kit and applies one edit. It then checks that the unsaved test and
// the dirty test agree with the expected answer.
TEST (KitDraft, OnlyRealChangesMakeTheDraftUnsaved)
{
    struct Case
    {
        const char* what;
        std::function<void (KitDraft&)> edit;
        bool unsaved;
    };
    const Case cases[] = {
        { "a channel set and set back",
          [] (KitDraft& d) {
              // Setting the channel and putting it back leaves nothing unsaved. The draft compares
              // values with the loaded kit, not whether anything was touched.
              d.fields.rows[1].channel = 5;
              d.fields.rows[1].channel = 1;
          },
          false },
        { "a preview alone",
          [] (KitDraft& d) {
              // Preview state is not part of what counts as an edit.
              d.previews.active[0] = true;
              d.previews.note[0] = 40;
          },
          false },
        { "a channel", [] (KitDraft& d) { d.fields.rows[1].channel = 5; }, true },
        { "the kit name", [] (KitDraft& d) { d.fields.kitName += " "; }, true },
        { "a row name typed", [] (KitDraft& d) { d.fields.rows[0].name = "Boom"; }, true },
        { "another sound's name", [] (KitDraft& d) { d.draftKit.instruments[5].variants[1].label = "Pedal"; }, true },
        { "the default sound", [] (KitDraft& d) { d.draftKit.instruments[5].defaultIndex = 1; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KitDraft draft;
        draft.load (fullKit(), "gm_standard");
        c.edit (draft);
        EXPECT_EQ (draft.hasUnsavedEdits(), c.unsaved);
        EXPECT_EQ (draft.isDirty(), c.unsaved);
    }

    KitDraft fresh;
    fresh.load (fullKit(), "gm_standard");
    // A new kit differs between the two tests. It is dirty, so Save is offered, but it has no
    // unsaved edits, so leaving it raises no question.
    fresh.newKit = true;
    EXPECT_TRUE (fresh.isDirty()) << "a new kit offers Save before any edit";
    EXPECT_FALSE (fresh.hasUnsavedEdits()) << "but leaving it untouched asks nothing";
}

TEST (KitDraft, ARowCommitsOnlyANoteNoOtherSoundHas)
{
    struct Case
    {
        const char* typed;
        KitDraft::RowCheck check;
        int storedNote;
    };
    // Row 2 of the full kit holds 40 as its default and 41 as its other sound. Every rejected case
    // leaves 40 stored.
    const Case cases[] = {
        { "", KitDraft::RowCheck::invalidNote, 40 },
        { "abc", KitDraft::RowCheck::invalidNote, 40 },
        { "128", KitDraft::RowCheck::invalidNote, 40 },
        { "-1", KitDraft::RowCheck::invalidNote, 40 },
        { "99999999999999", KitDraft::RowCheck::invalidNote, 40 },
        { "41", KitDraft::RowCheck::noteTaken, 40 }, // the row's other sound
        { " 0045 ", KitDraft::RowCheck::committed, 45 },
        { "127", KitDraft::RowCheck::committed, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        KitDraft draft;
        draft.load (fullKit(), "gm_standard");
        // The fields are set as a user would type them before the row is committed. The name is
        // padded to check trimming, and the channel differs from the loaded 1.
        draft.fields.rows[2].note = c.typed;
        draft.fields.rows[2].name = "  Tom  ";
        draft.fields.rows[2].channel = 10;

        EXPECT_EQ (draft.commitRow (2), c.check);
        const auto& drum1 = draft.draftKit.instruments.at (2);
        EXPECT_EQ (drum1.variants[0].note, c.storedNote);
        // A rejected commit stores nothing from the row. The channel also stays at 1, not only the
        // note.
        EXPECT_EQ (drum1.channel, c.check == KitDraft::RowCheck::committed ? 10 : 1);
        if (c.check == KitDraft::RowCheck::committed)
        {
            EXPECT_EQ (drum1.variants[0].label, "Tom");
            // Once row 2 commits, row 3, the other drum row, lists the same notes again.
            EXPECT_EQ (notesOf (draft.draftKit.instruments.at (3)), notesOf (drum1)) << "Drum 2 lists the same notes";
        }
    }
}

TEST (KitDraft, ChangingDrumOnesDefaultNoteMovesDrumTwoAlongWhenItSharedThatSoundAndPreviewsBoth)
{
    KitDraft draft;
    std::vector<std::tuple<int, int, int>> sent;
    // Records each preview as (row, note, channel). It is set before load so every preview the
    // draft sends is seen.
    draft.sendPreview = [&sent] (int r, int note, int channel) { sent.emplace_back (r, note, channel); };
    // Both drum rows start on default note 38, row 2 on channel 3 and row 3 on channel 4.
    draft.load (kitWithRows ({ { 2, row ({ { 38, "Snare", true }, { 40, "Tom", false } }, 0, 3) },
                               { 3, row ({ { 38, "Snare too", true } }, 0, 4) } }),
                "gm_standard");
    ASSERT_EQ (draft.fields.rows[3].note, "38");

    // Changing drum 1's default from 38 to 50 replaces that sound in place, so both lists become
    // 50, 40.
    draft.fields.rows[2].note = "50";
    ASSERT_EQ (draft.commitRow (2), KitDraft::RowCheck::committed);

    EXPECT_EQ (notesOf (draft.draftKit.instruments.at (2)), (std::vector<int> { 50, 40 }));
    EXPECT_EQ (notesOf (draft.draftKit.instruments.at (3)), (std::vector<int> { 50, 40 }));
    EXPECT_EQ (draft.fields.rows[3].note, "50") << "Drum 2's default was the moved sound";
    EXPECT_EQ (draft.fields.rows[3].name, "Snare too") << "and keeps its own name for it";
    // Both rows are previewed, each on its own channel. Row 3 is sent before row 2.
    EXPECT_EQ (sent, (std::vector<std::tuple<int, int, int>> { { 3, 50, 4 }, { 2, 50, 3 } }));
    EXPECT_TRUE (draft.previews.active[2]);
    EXPECT_TRUE (draft.previews.active[3]);
}

TEST (KitDraft, RenamingTheDefaultSoundOfADrumRowNamesItInBothRows)
{
    KitDraft draft;
    draft.load (kitWithRows ({ { 2, row ({ { 38, "Snare", true } }) }, { 3, row ({ { 38, "Other", true } }) } }), "gm_standard");

    // The name is trimmed to "Crack" and stored. Renaming again to the same trimmed text returns
    // false. An index past the row's sounds also returns false and changes nothing.
    EXPECT_TRUE (draft.renameSound (2, 0, "  Crack "));
    EXPECT_FALSE (draft.renameSound (2, 0, "Crack")) << "the same name is no change";
    EXPECT_FALSE (draft.renameSound (2, 5, "Nothing"));
    EXPECT_EQ (draft.fields.rows[2].name, "Crack");
    // The shared sound 38 takes the new name in row 3 too, replacing row 3's own label "Other".
    EXPECT_EQ (draft.draftKit.instruments.at (3).variants[0].label, "Crack");
}

TEST (KitDraft, TheKitToSaveTakesTheBuffersAndNamesUnnamedDefaultsAfterTheirInstrument)
{
    KitDraft draft;
    draft.load (fullKit(), "gm_standard");
    draft.fields.kitName = "  Studio kit ";
    // A row field holds name, note text and channel. Row 0 gets a blank name, a new note and
    // channel 2.
    draft.fields.rows[0] = { " ", "35", 2 };
    draft.fields.rows[4] = { "Tight hat", "42", 16 };

    int failedRow = -1;
    // failedRow is set only when the build fails. The first build succeeds, and the assertions
    // read the trimmed kit name and the typed row values.
    const auto kit = draft.buildKitToSave (failedRow);
    ASSERT_TRUE (kit.has_value());
    EXPECT_EQ (kit->name, "Studio kit");
    EXPECT_EQ (kit->instruments.at (0).variants[0].note, 35);
    // A name that trims to empty is replaced by the instrument's name, here "Kick Drum" for row 0.
    EXPECT_EQ (kit->instruments.at (0).variants[0].label, "Kick Drum");
    EXPECT_EQ (kit->instruments.at (0).channel, 2);
    EXPECT_EQ (kit->instruments.at (4).variants[0].label, "Tight hat");
    EXPECT_EQ (kit->instruments.at (4).channel, 16);

    draft.fields.rows[3].note = "300";
    // A note of 300 in row 3 makes the whole build fail, and row 3 is reported.
    EXPECT_FALSE (draft.buildKitToSave (failedRow).has_value());
    EXPECT_EQ (failedRow, 3);
}

namespace
{
// Every test starts with one history entry, the loaded full kit. edit applies a change and records
// a snapshot; with coalesce set, it may merge into the running entry. undo restores an entry only
// when there is one to step back to.
struct HistoryFixture : ::testing::Test
{
    HistoryFixture()
    {
        draft.load (fullKit(), "gm_standard");
        history.reset (draft.takeSnapshot());
    }

    void edit (std::function<void (KitDraft&)> change, bool coalesce = false)
    {
        change (draft);
        history.push (draft.takeSnapshot(), coalesce);
    }

    void undo()
    {
        if (const auto* entry = history.step (-1))
            draft.restore (*entry);
    }

    KitDraft draft;
    KitEditHistory history;
};
} // namespace

TEST_F (HistoryFixture, ARunOfTypingIsOneEntryAndTheNextKindOfEditIsAnother)
{
    // Three coalesced name edits make one entry after the loaded one, so the count is 2 and not 4.
    for (const auto* typed : { "D", "Dr", "Dru" })
        edit ([typed] (KitDraft& d) { d.fields.kitName = typed; }, true);
    EXPECT_EQ (history.size(), 2u);

    // A push without coalescing always appends, even directly after a run of typing.
    edit ([] (KitDraft& d) { d.fields.rows[0].channel = 3; });
    EXPECT_EQ (history.size(), 3u) << "a channel after typing appends";

    undo();
    EXPECT_EQ (draft.fields.kitName, "Dru");
    EXPECT_EQ (draft.fields.rows[0].channel, 1);
    undo();
    EXPECT_EQ (draft.fields.kitName, "Draft") << "one undo takes back the whole run of typing";
    EXPECT_FALSE (history.canUndo());
    // At the oldest entry, step(-1) returns nullptr and restores nothing.
    EXPECT_EQ (history.step (-1), nullptr);
}

TEST_F (HistoryFixture, TypingAfterAnEndedRunStartsANewEntryAndTheFirstEntryIsNeverReplaced)
{
    edit ([] (KitDraft& d) { d.fields.kitName = "A"; }, true);
    // endCoalescing closes the run, so the next coalesced push starts a new entry. That gives
    // loaded, "A", "AB" for 3 entries.
    history.endCoalescing(); // Return
    edit ([] (KitDraft& d) { d.fields.kitName = "AB"; }, true);
    EXPECT_EQ (history.size(), 3u);

    KitEditHistory fresh;
    fresh.reset (draft.takeSnapshot());
    draft.fields.kitName = "X";
    // The first coalesced push after reset does not merge into the reset entry. Only the second
    // push merges, so the count is 2.
    fresh.push (draft.takeSnapshot(), true);
    draft.fields.kitName = "XY";
    fresh.push (draft.takeSnapshot(), true);
    EXPECT_EQ (fresh.size(), 2u);
    EXPECT_EQ (fresh.step (-1)->fields.kitName, "AB") << "the loaded state stays the oldest entry";
}

TEST_F (HistoryFixture, ANewEditAfterUndoDropsWhatRedoCouldRestore)
{
    // Three channel edits make four entries. Two undos leave two entries that redo could reach.
    for (int channel = 2; channel <= 4; ++channel)
        edit ([channel] (KitDraft& d) { d.fields.rows[0].channel = channel; });
    undo();
    undo();
    EXPECT_TRUE (history.canRedo());

    // Appending after the undos drops both redo entries: 4 - 2 + 1 = 3.
    edit ([] (KitDraft& d) { d.fields.rows[1].channel = 9; });
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.size(), 3u);
}

TEST_F (HistoryFixture, AnEditThatChangesNothingRecordsNothing)
{
    // A preview-only change and an empty change both produce a snapshot equal to the current one.
    // Neither adds an entry.
    edit ([] (KitDraft& d) { d.previews.active[1] = true; });
    edit ([] (KitDraft&) {});
    EXPECT_EQ (history.size(), 1u);
}

TEST_F (HistoryFixture, TheHistoryKeepsTheNewest128EntriesAndUndoStopsAtTheOldestKept)
{
    // 130 edits plus the loaded entry make 131. Trimming to maxEntries (128) drops the three
    // oldest: the loaded state, "Name 1" and "Name 2".
    for (int i = 1; i <= 130; ++i)
        edit ([i] (KitDraft& d) { d.fields.kitName = "Name " + juce::String (i); });
    EXPECT_EQ (history.size(), KitEditHistory::maxEntries);

    int undos = 0;
    while (history.step (-1) != nullptr)
        ++undos;
    // With 128 entries kept, the walk from "Name 130" to "Name 3" takes 127 steps.
    EXPECT_EQ (undos, 127);
    EXPECT_EQ (history.current().fields.kitName, "Name 3");

    history.suspended = true;
    // While suspended, push records nothing. The redo entries above the current one therefore
    // survive the edit.
    edit ([] (KitDraft& d) { d.fields.kitName = "ignored"; });
    EXPECT_TRUE (history.canRedo()) << "a suspended history records nothing";
}
