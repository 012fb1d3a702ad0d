/*
 * Keeps the kit editor's working copy of a kit in step with the text the page shows. load copies a
 * kit into loadedKit and draftKit, fills each row's buffers from its default sound and merges the
 * two drum rows into one shared list of sounds. Edits go from the buffers into the draft through
 * commitRow and renameSound, and both of them call syncSharedDrumSounds so the other drum row
 * follows. signature turns the buffers and the draft into text that the saved state and the
 * history compare. buildKitToSave reads every buffer again into a copy of the draft and leaves the
 * draft itself untouched.
 */
#include "kit_editor/KitDraft.h"

#include <algorithm>

using DeviceProfiles::DeviceProfile;
using DeviceProfiles::InstrumentMapping;

namespace
{
// Rows 2 and 3 are the drum rows whose sound lists are kept equal; syncSharedDrumSounds finds a
// row's partner as their sum minus the row.
constexpr int firstDrumRow = 2;
constexpr int secondDrumRow = 3;
// Given to a row that has no sounds, and shown in a row's note buffer when load finds no default
// sound for it.
constexpr int fallbackNote = 60;

bool isDrumRow (int row) { return row == firstDrumRow || row == secondDrumRow; }

// Passing the byte count makes the conversion read exactly the string's bytes.
juce::String textOf (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str(), (int) utf8.size()); }

int clampedDefault (const InstrumentMapping& mapping)
{
    // An empty list gives the range 0..0, so the result is 0. Example: 3 sounds with defaultIndex
    // 5 gives 2, and defaultIndex -1 gives 0.
    return juce::jlimit (0, juce::jmax (0, (int) mapping.variants.size() - 1), mapping.defaultIndex);
}

const Dravo::NoteChoice* defaultSoundOf (const DeviceProfile& kit, int row)
{
    // Uses find rather than operator[], so a missing row stays missing. A stored index out of
    // range still yields a sound through the clamp.
    const auto found = kit.instruments.find (row);
    if (found == kit.instruments.end() || found->second.variants.empty())
        return nullptr;
    return &found->second.variants[(size_t) clampedDefault (found->second)];
}

int positionOfNote (const std::vector<Dravo::NoteChoice>& sounds, int note)
{
    // Index of the first sound with the note, or -1 when no sound has it.
    const auto found = std::find_if (sounds.begin(), sounds.end(), [note] (const Dravo::NoteChoice& s) { return s.note == note; });
    return found == sounds.end() ? -1 : (int) (found - sounds.begin());
}

juce::String displayNameOf (int row)
{
    // An empty name for a row without a display name; buildKitToSave uses this when a row's name
    // buffer is blank.
    const auto found = Dravo::instrumentDisplayNames.find (row);
    return found == Dravo::instrumentDisplayNames.end() ? juce::String() : textOf (found->second);
}

// Row with at least one sound and a default inside its list, as every loaded and saved kit has.
InstrumentMapping& completeRow (DeviceProfile& kit, int row)
{
    // operator[] creates the row when it is missing. An empty row gets one sound at note 60 with
    // an empty label and its flag set.
    auto& mapping = kit.instruments[row];
    if (mapping.variants.empty())
        mapping.variants.push_back ({ fallbackNote, {}, true });
    mapping.defaultIndex = clampedDefault (mapping);
    return mapping;
}

juce::String kitDraftSignature (const KitDraftFields& fields, const DeviceProfile& draft)
{
    // The order is fixed: the kit name, then for each row its three buffers, then, for rows
    // present in the draft, the default index and each sound's note, name and flag. The default
    // sound contributes its buffers rather than its draft values, so typing changes the signature
    // before commitRow runs, and committing buffers that match the draft leaves it unchanged.
    juce::Array<juce::var> values;
    values.add (fields.kitName);
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        const auto& buffers = fields.rows[(size_t) row];
        values.add (buffers.name);
        values.add (buffers.note);
        values.add (buffers.channel);

        const auto found = draft.instruments.find (row);
        // A row missing from the draft contributes only its buffers.
        if (found == draft.instruments.end())
            continue;

        const auto& mapping = found->second;
        values.add (mapping.defaultIndex);
        for (size_t i = 0; i < mapping.variants.size(); ++i)
        {
            const auto& sound = mapping.variants[i];
            const bool isDefaultSound = (int) i == mapping.defaultIndex;
            values.add (isDefaultSound ? buffers.note : juce::String (sound.note));
            values.add (isDefaultSound ? buffers.name : textOf (sound.label));
            values.add (sound.isDefault);
        }
    }
    // allOnOneLine gives one line of text that can be compared as a whole.
    return juce::JSON::toString (juce::var (values), true, 15);
}
} // namespace

// Examples: " 064 " trims to "064", passes the digit check, loses its leading zero and gives 64.
// "128" fails the 127 limit, and "-5" or "6.4" fail the digit check.
std::optional<int> parseRowNote (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;
    // Leading zeros go first, so that a long run of digits cannot overflow the conversion.
    const auto digits = trimmed.trimCharactersAtStart ("0");
    // Four or more significant digits is at least 1000, so the text is rejected before any
    // conversion.
    if (digits.length() > 3)
        return std::nullopt;
    const int note = digits.getIntValue();
    return note <= 127 ? std::optional<int> (note) : std::nullopt;
}

// Works in two passes. The first collects each note once, in order of first appearance across
// first and then second, with that occurrence's label and flag. The second overwrites the label
// and flag from own wherever own has the note. Example: first has 36 and 38, second has 38 and 42,
// and own is second: the result is 36, 38 and 42, where 38 and 42 take the second row's labels and
// 36 keeps the first row's.
std::vector<Dravo::NoteChoice> sharedSoundsOf (const std::vector<Dravo::NoteChoice>& own, const std::vector<Dravo::NoteChoice>& first,
                                               const std::vector<Dravo::NoteChoice>& second)
{
    std::vector<Dravo::NoteChoice> shared;
    for (const auto* list : { &first, &second })
        for (const auto& sound : *list)
            if (positionOfNote (shared, sound.note) < 0)
                shared.push_back (sound);

    // The notes and their order are already fixed here; only labels and flags change.
    for (auto& sound : shared)
        if (const int mine = positionOfNote (own, sound.note); mine >= 0)
        {
            sound.label = own[(size_t) mine].label;
            sound.isDefault = own[(size_t) mine].isDefault;
        }
    return shared;
}

juce::String KitDraft::signature() const { return kitDraftSignature (fields, draftKit); }

juce::String KitDraft::editedName() const
{
    const auto typed = fields.kitName.trim();
    return typed.isNotEmpty() ? typed : loadedKit.name;
}

void KitDraft::load (const DeviceProfile& kit, const juce::String& activeKitId)
{
    // newKit and the preview flags are cleared before the copies. loadedRevision holds the stored
    // kit's revision, and a later save or delete passes it on.
    newKit = false;
    clearPreviews();

    loadedKit = kit;
    draftKit = kit;
    loadedRevision = kit.computeRevision();
    activeKitIdSeen = activeKitId;
    fields.kitName = kit.name;

    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        auto& buffers = fields.rows[(size_t) row];
        // The buffers come from the kit as loaded, which may hold an out-of-range default index;
        // defaultSoundOf clamps it.
        const auto* sound = defaultSoundOf (kit, row);
        buffers.name = sound != nullptr ? textOf (sound->label) : juce::String();
        buffers.note = juce::String (sound != nullptr ? sound->note : fallbackNote);

        const auto found = kit.instruments.find (row);
        // A channel box lists 1 to 16 only; a stored value outside would leave it showing none.
        buffers.channel = found != kit.instruments.end() ? juce::jlimit (1, 16, found->second.channel) : 1;

        // Every row is completed before shareDrumSounds, which indexes both drum lists at their
        // default index without checks.
        completeRow (draftKit, row);
    }

    // Merging can move the drum rows' defaults, so their buffers are filled again from the draft.
    shareDrumSounds();
    refreshRowFields (firstDrumRow);
    refreshRowFields (secondDrumRow);
    // Runs last so that the loaded state is the baseline, and hasUnsavedEdits is false right after
    // load.
    markSaved();
}

void KitDraft::shareDrumSounds()
{
    auto& first = draftKit.instruments[firstDrumRow];
    auto& second = draftKit.instruments[secondDrumRow];
    // The default notes are read before the lists are replaced, because merging can move them.
    // Example: first has 36 (default) and 38, second has 38 and 42 (default); the merged list is
    // 36, 38, 42, so the first default stays at 0 and the second moves to 2.
    const int firstDefault = first.variants[(size_t) first.defaultIndex].note;
    const int secondDefault = second.variants[(size_t) second.defaultIndex].note;

    // Both calls merge first and then second, so the two rows end with the same notes in the same
    // order and differ only in labels and flags.
    auto firstShared = sharedSoundsOf (first.variants, first.variants, second.variants);
    auto secondShared = sharedSoundsOf (second.variants, first.variants, second.variants);
    first.variants = std::move (firstShared);
    second.variants = std::move (secondShared);
    // Each row's own notes are part of the merged list, so its old default note is found again.
    first.defaultIndex = juce::jmax (0, positionOfNote (first.variants, firstDefault));
    second.defaultIndex = juce::jmax (0, positionOfNote (second.variants, secondDefault));
}

InstrumentMapping& KitDraft::ensureRow (int row) { return completeRow (draftKit, row); }

void KitDraft::refreshRowFields (int row)
{
    // Does nothing for a missing or empty row, which leaves its buffers as they were.
    if (const auto* sound = defaultSoundOf (draftKit, row))
    {
        fields.rows[(size_t) row].name = textOf (sound->label);
        fields.rows[(size_t) row].note = juce::String (sound->note);
    }
}

KitDraft::RowCheck KitDraft::commitRow (int row)
{
    // ensureRow runs first, so defaultIndex addresses an existing sound.
    auto& mapping = ensureRow (row);
    const auto& buffers = fields.rows[(size_t) row];
    const auto note = parseRowNote (buffers.note);
    if (! note.has_value())
        return RowCheck::invalidNote;

    const int position = positionOfNote (mapping.variants, *note);
    // A note already held by the default sound itself is accepted, so committing an unchanged note
    // succeeds. Example: sounds 36, 38 and 42 with the default at 1: the note text "42" gives
    // noteTaken, while "38" or "40" commits.
    if (position >= 0 && position != mapping.defaultIndex)
        return RowCheck::noteTaken;

    auto& sound = mapping.variants[(size_t) mapping.defaultIndex];
    const int oldNote = sound.note;
    const auto oldName = sound.label;
    sound.note = *note;
    sound.label = buffers.name.trim().toStdString();
    // The channel is written even when the note and name are unchanged.
    mapping.channel = buffers.channel;

    const bool noteChanged = sound.note != oldNote;
    const bool nameChanged = sound.label != oldName;
    // Passing nameChanged as keepEditedLabel makes a renamed default keep its new name in the
    // other drum row. Index -1 selects the default sound.
    if (noteChanged || nameChanged)
        syncSharedDrumSounds (row, oldNote, nameChanged, -1);

    if (isDrumRow (row) && noteChanged)
    {
        // The active flag goes into the snapshots, so undo and redo can send this preview again.
        previews.active[(size_t) row] = true;
        previewRow (row);
    }
    return RowCheck::committed;
}

void KitDraft::syncSharedDrumSounds (int row, int oldNote, bool keepEditedLabel, int index)
{
    if (! isDrumRow (row))
        return;

    // 2 + 3 - 2 gives 3, and 2 + 3 - 3 gives 2.
    const int otherRow = firstDrumRow + secondDrumRow - row;
    auto& mapping = ensureRow (row);
    auto& other = ensureRow (otherRow);

    // The other row's default note is recorded before its list is replaced.
    const int otherDefault = other.variants[(size_t) other.defaultIndex].note;
    const int edited = index < 0 ? mapping.defaultIndex : index;
    // An index past the list returns before anything changes.
    if (edited >= (int) mapping.variants.size())
        return;
    const int editedNote = mapping.variants[(size_t) edited].note;
    // If the other row's default was the edited sound's old note, it follows the sound. Example:
    // both defaults at 38 and this row changes 38 to 40: the other default becomes 40.
    const int newOtherDefault = otherDefault == oldNote ? editedNote : otherDefault;

    // Starts from a copy of this row's list, so the other row gets exactly its notes and order,
    // then restores the other row's label and flag for each note it already had.
    auto sounds = mapping.variants;
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        auto match = positionOfNote (other.variants, sounds[i].note);
        // The edited sound's new note is not in the other row yet, so it is matched under its old
        // note. An oldNote of -1, as renameSound passes, skips this.
        if (match < 0 && sounds[i].note == editedNote && oldNote >= 0)
            match = positionOfNote (other.variants, oldNote);
        // Notes unknown to the other row keep this row's label and flag. With keepEditedLabel the
        // edited sound keeps this row's label.
        if (match < 0 || (keepEditedLabel && (int) i == edited))
            continue;
        sounds[i].label = other.variants[(size_t) match].label;
        sounds[i].isDefault = other.variants[(size_t) match].isDefault;
    }

    other.variants = std::move (sounds);
    // jmax falls back to the first sound when the default note is not found.
    other.defaultIndex = juce::jmax (0, positionOfNote (other.variants, newOtherDefault));
    refreshRowFields (otherRow);

    // Compares with the default note recorded before the change, so the other row is previewed
    // only when its default note actually moved.
    if (other.variants[(size_t) other.defaultIndex].note != otherDefault)
    {
        previews.active[(size_t) otherRow] = true;
        previewRow (otherRow);
    }
}

bool KitDraft::renameSound (int row, int index, const juce::String& text)
{
    auto& mapping = ensureRow (row);
    // An out-of-range index or an unchanged trimmed name returns false and leaves the draft as it
    // was.
    if (index < 0 || index >= (int) mapping.variants.size())
        return false;

    const auto name = text.trim().toStdString();
    if (mapping.variants[(size_t) index].label == name)
        return false;

    mapping.variants[(size_t) index].label = name;
    // Only a renamed default sound reaches the buffers and the other drum row; -1 as oldNote means
    // no note moved. Renames of other sounds stay in this row.
    if (index == mapping.defaultIndex)
    {
        refreshRowFields (row);
        syncSharedDrumSounds (row, -1, true, index);
    }
    return true;
}

void KitDraft::previewRow (int row)
{
    const auto& buffers = fields.rows[(size_t) row];
    // The note is read from the buffer text, not the draft. It is stored in previews before
    // sending, so snapshots carry it.
    previews.note[(size_t) row] = buffers.note.trim().getIntValue();
    previews.channel[(size_t) row] = buffers.channel;
    if (sendPreview)
        sendPreview (row, previews.note[(size_t) row], previews.channel[(size_t) row]);
}

// Only the flags are cleared; the stored notes and channels stay.
void KitDraft::clearPreviews() { previews.active = {}; }

// The signature is computed at capture, so the history compares entries without rebuilding them.
KitSnapshot KitDraft::takeSnapshot() const { return { draftKit, fields, signature(), previews }; }

void KitDraft::restore (const KitSnapshot& snapshot)
{
    // loadedKit, loadedRevision, savedSignature and newKit are left as they are, so after undo
    // hasUnsavedEdits compares the restored state with the last save.
    draftKit = snapshot.draft;
    fields = snapshot.fields;
    previews = snapshot.previews;
}

std::optional<DeviceProfile> KitDraft::buildKitToSave (int& failedRow) const
{
    // Works on a copy, so a failing row leaves the draft unchanged, and completeRow fills gaps in
    // the copy only.
    auto kit = draftKit;
    kit.name = fields.kitName.trim();
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        const auto& buffers = fields.rows[(size_t) row];
        const auto note = parseRowNote (buffers.note);
        if (! note.has_value())
        {
            failedRow = row;
            // Stops at the first row whose note text fails, in row order.
            return std::nullopt;
        }

        auto& mapping = completeRow (kit, row);
        auto& sound = mapping.variants[(size_t) mapping.defaultIndex];
        sound.note = *note;
        const auto name = buffers.name.trim();
        // A blank name buffer saves the row's display name as the default sound's label.
        sound.label = (name.isNotEmpty() ? name : displayNameOf (row)).toStdString();
        mapping.channel = buffers.channel;
    }
    failedRow = -1;
    return kit;
}
