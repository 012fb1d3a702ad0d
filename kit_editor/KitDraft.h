#pragma once

#include "engine/kits/DeviceProfile.h"

#include <array>
#include <functional>
#include <optional>

// The edit buffers of one instrument row on the kit editor page: the name and MIDI note of the
// row's default sound as typed (untrimmed) and the row's channel box id.
struct KitRowFields
{
    juce::String name;
    juce::String note;
    int channel = 1;

    bool operator== (const KitRowFields& other) const { return name == other.name && note == other.note && channel == other.channel; }
};

// Every edit buffer of the page: the kit name field and the six rows. The page's text fields and
// channel boxes show these; the draft signature and the history read them, not the draft.
struct KitDraftFields
{
    juce::String kitName;
    std::array<KitRowFields, Dravo::numInstrumentRows> rows;

    bool operator== (const KitDraftFields& other) const { return kitName == other.kitName && rows == other.rows; }
};

// Rows whose edited default sound the running plug-in plays in place of the row's own notes.
struct KitRowPreviews
{
    std::array<bool, Dravo::numInstrumentRows> active {};
    std::array<int, Dravo::numInstrumentRows> note {};
    std::array<int, Dravo::numInstrumentRows> channel {};
};

// One entry of the edit history.
struct KitSnapshot
{
    DeviceProfiles::DeviceProfile draft;
    KitDraftFields fields;
    juce::String signature;
    KitRowPreviews previews;
};

// The row's note text trimmed, when it is a MIDI note: digits only, at most 127.
std::optional<int> parseRowNote (const juce::String& text);

// The kit being edited on the kit editor page: the kit as loaded, the working copy, the edit
// buffers and the row previews. Drum 1 and Drum 2 share one list of sounds (same notes in the same
// order), each row with its own default and names. Message thread; plain values, no engine calls
// but the preview callback.
class KitDraft
{
public:
    enum class RowCheck
    {
        committed,
        invalidNote, // the note text is not a MIDI note
        noteTaken // another sound of the row already has the note
    };

    // Loads a kit: every row gets at least one sound (note 60) and a default inside its list, the
    // two drum rows share their sounds, the buffers show the defaults, the previews end and the
    // draft counts as saved.
    void load (const DeviceProfiles::DeviceProfile& kit, const juce::String& activeKitId);

    // The one-line JSON text of the kit name, each row's edit buffers and the draft's sounds (the
    // default sound as its buffers hold it). Two drafts with equal signatures save to the same kit.
    juce::String signature() const;
    // Differs from the kit as loaded or last saved (what the discard question asks about).
    bool hasUnsavedEdits() const { return signature() != savedSignature; }
    // What Save offers to write: unsaved edits, or a new kit not written yet.
    bool isDirty() const { return newKit || hasUnsavedEdits(); }
    void markSaved() { savedSignature = signature(); }
    // The kit's name as the page shows it: the name field trimmed, or the loaded name while the
    // field is blank. The questions about the edits name the kit so.
    juce::String editedName() const;

    // The row in the draft, created when missing, with at least one sound and its default index
    // clamped into the list.
    DeviceProfiles::InstrumentMapping& ensureRow (int row);
    // Loads the row's name and note buffers from its default sound.
    void refreshRowFields (int row);

    // Writes the row's buffers into its default sound and channel when the note text is a note no
    // other sound of the row has; a changed drum note starts that row's preview. Otherwise the
    // draft stays as it was.
    RowCheck commitRow (int row);

    // After an edit of a sound of Drum 1 or Drum 2 (index -1: the default sound): gives the other
    // drum row the same notes in the same order, keeping its own names, flags and default note
    // (which follows the edited sound when it was oldNote). With keepEditedLabel the edited name
    // holds in both rows. Nothing for other rows.
    void syncSharedDrumSounds (int row, int oldNote, bool keepEditedLabel, int index);

    // A sound's new name, trimmed; a changed default sound's name reaches the buffers and the other
    // drum row. False when nothing changed.
    bool renameSound (int row, int index, const juce::String& text);

    // Sets the row's preview from its buffers and sends it.
    void previewRow (int row);
    void clearPreviews();

    KitSnapshot takeSnapshot() const;
    // The draft, buffers and previews of an entry; the caller clears and sends the previews again.
    void restore (const KitSnapshot& snapshot);

    // The kit Save writes: the draft with the typed name and every row's buffers as its default
    // sound and channel. failedRow names the first row whose note text is not a MIDI note.
    std::optional<DeviceProfiles::DeviceProfile> buildKitToSave (int& failedRow) const;

    DeviceProfiles::DeviceProfile loadedKit;
    DeviceProfiles::DeviceProfile draftKit;
    juce::String loadedRevision;
    juce::String savedSignature;
    juce::String activeKitIdSeen;
    bool newKit = false;
    KitDraftFields fields;
    KitRowPreviews previews;

    // Sends a row preview to the running plug-in (the backend's setPreviewNote); may be empty.
    std::function<void (int row, int note, int channel)> sendPreview;

private:
    void shareDrumSounds();
};

// The shared sound list of two rows: the first row's sounds then the second's, each note once (its
// first occurrence), every entry of a note the row itself had taking the row's own name and flag.
std::vector<Dravo::NoteChoice> sharedSoundsOf (const std::vector<Dravo::NoteChoice>& own, const std::vector<Dravo::NoteChoice>& first,
                                               const std::vector<Dravo::NoteChoice>& second);
