// Recording a sound's note from the next key or pad played: starting, taking the note, cancelling,
// and the cards' texts and enablement, which follow the capture state.
//
// The capture's token comes from the processor's capture word; only the holder of the newest
// token can take the note, so a note arriving after the capture ended changes nothing.

#include "kit_editor/DeviceProfileOverlay.h"

namespace
{
// Rows 2 and 3 are the drum rows, which share their sounds. 5 - r maps each one to the other (2 to
// 3, 3 to 2).
bool isDrumRow (int row) { return row == 2 || row == 3; }

// Sound labels are stored as std::string and decoded as UTF-8.
juce::String labelOf (const Dravo::NoteChoice& sound) { return juce::String::fromUTF8 (sound.label.c_str()); }
} // namespace

void DeviceProfileOverlay::startCaptureForSound (int index)
{
    // Clicking Record while any capture runs cancels that capture with an announcement instead of
    // starting another. Either way the list then scrolls to the sound.
    if (! isCapturing())
    {
        // A pending rename is finished before recording starts.
        finishSoundRename (session.pendingRenameIndex, true);
        const auto* mapping = draftRow (session.selectedInstrument);
        // A row without a draft mapping, or an index outside its sounds, starts nothing.
        if (mapping == nullptr || index < 0 || index >= (int) mapping->variants.size())
            return;
        // The row's current note must validate, otherwise no capture starts.
        if (! validateRowNote (session.selectedInstrument, true))
            return;

        session.captureInstrument = session.selectedInstrument;
        // A non-negative target marks the re-recording of an existing sound; applyCapturedNote and
        // refreshSoundCards read it.
        session.captureTargetSound = index;
        // Without all three backend hooks no token is requested, so poll never takes a note from
        // the backend for this capture.
        if (backend.beginNoteCapture && backend.takeCapturedNote && backend.endNoteCapture)
            session.captureToken = backend.beginNoteCapture();
        clearStatus();
        // The refresh switches the cards and buttons into their capturing state.
        updateControls();
    }
    else
    {
        cancelNoteCapture (true);
    }
    scrollToSound (index);
}

void DeviceProfileOverlay::startCaptureForNewSound()
{
    // A second click on Add sound cancels the capture it started.
    if (isCapturing())
    {
        cancelNoteCapture (true);
        return;
    }

    // The pending name is committed before the row note is validated.
    commitSoundName (session.pendingRenameIndex);
    if (isLibraryPage() || ! validateRowNote (session.selectedInstrument, true))
        return;

    // Clearing the rename index keeps every card out of rename mode during the capture.
    session.pendingRenameIndex = -1;
    session.captureInstrument = session.selectedInstrument;
    // -1 marks adding a new sound rather than replacing a note.
    session.captureTargetSound = -1;
    if (backend.beginNoteCapture && backend.takeCapturedNote && backend.endNoteCapture)
        session.captureToken = backend.beginNoteCapture();
    clearStatus();
    updateControls();
}

void DeviceProfileOverlay::applyCapturedNote (int note)
{
    if (! isCapturing() || note < 0 || note > 127)
        return;

    // The row and target are copied first, because endCaptureSilently ends the capture they belong
    // to.
    const int r = session.captureInstrument;
    const int target = session.captureTargetSound;
    endCaptureSilently();
    updateControls();

    auto& draft = session.draft;
    auto& variants = draft.ensureRow (r).variants;
    auto& mapping = draft.ensureRow (r);

    // When adding, a note the row already has selects that sound as default instead of duplicating
    // it. Otherwise the note is appended, labelled "MIDI n", and becomes the default. Example:
    // notes 36 and 38; capturing 38 sets default 1, while capturing 40 adds a third sound and sets
    // default 2.
    if (target < 0)
    {
        const auto existing = std::find_if (variants.begin(), variants.end(), [note] (const auto& v) { return v.note == note; });
        if (existing != variants.end())
        {
            mapping.defaultIndex = (int) std::distance (variants.begin(), existing);
        }
        else
        {
            variants.push_back ({ note, ("MIDI " + juce::String (note)).toStdString(), true });
            mapping.defaultIndex = (int) variants.size() - 1;
        }

        // The change is synced to the shared drum sounds before the row editors are refreshed.
        draft.syncSharedDrumSounds (r, -1, false, -1);
        refreshRowEditors (r);
        // Because drum sounds are shared, the other drum row's editors are shown too.
        if (isDrumRow (r))
            showRowEditors (5 - r);
        rebuildSoundCards();
        // The preview plays only when the selected row's note validates.
        if (validateRowNote (session.selectedInstrument, false))
        {
            draft.previews.active[(size_t) session.selectedInstrument] = true;
            previewRow (session.selectedInstrument);
        }
        clearStatus();
        scrollToDefaultSound();
        return;
    }

    // A target beyond the row's sounds changes nothing and shows nothing.
    if (target >= (int) variants.size())
        return;

    // A note that another sound of the row already uses is refused, and the row stays unchanged.
    // Example: sounds 36, 38, 40; recording 38 for sound 0 shows "MIDI 38 already exists".
    for (int i = 0; i < (int) variants.size(); ++i)
        if (i != target && variants[(size_t) i].note == note)
        {
            showError ("MIDI " + juce::String (note) + " already exists. Click Record to try again.");
            scrollToSound (target);
            return;
        }

    // Capturing the sound's own note skips the sync and the preview, but the cards are still
    // rebuilt and the status cleared.
    if (variants[(size_t) target].note != note)
    {
        const int oldNote = variants[(size_t) target].note;
        variants[(size_t) target].note = note;
        // The previous note is handed to the sync together with the target index.
        draft.syncSharedDrumSounds (r, oldNote, false, target);
        refreshRowEditors (r);
        if (isDrumRow (r))
            showRowEditors (5 - r);
        // Only a re-recorded default sound is previewed.
        if (target == mapping.defaultIndex && validateRowNote (session.selectedInstrument, false))
        {
            draft.previews.active[(size_t) session.selectedInstrument] = true;
            previewRow (session.selectedInstrument);
        }
    }
    rebuildSoundCards();
    clearStatus();
    scrollToSound (target);
}

void DeviceProfileOverlay::cancelNoteCapture (bool announce)
{
    // Both values are read before the capture ends, because the announcement depends on them.
    const bool ran = isCapturing();
    const bool adding = session.captureTargetSound < 0;
    endCaptureSilently();

    // A cancel with no running capture, or with announce false, leaves the status as it was.
    if (announce && ran)
        showStatus (adding ? "Adding a sound cancelled. Your sounds are unchanged." : "Note change cancelled. This sound is unchanged.",
                    false);
    updateControls();
}

void DeviceProfileOverlay::refreshSoundCards()
{
    const int r = session.selectedInstrument;
    const auto colour = kitRowColour (r);
    const auto title = instrumentTitle (r);
    const bool capturing = isCapturing();
    const bool adding = capturing && session.captureTargetSound < 0;
    const bool drum = isDrumRow (r);

    // During an add the add row turns into a Cancel button. During a re-record it is disabled.
    addSoundRow.setButtonText (adding ? "Cancel" : "+ Add sound");
    addSoundRow.setColour (juce::TextButton::textColourOffId, colour);
    addSoundRow.setEnabled (! capturing || adding);
    addSoundRow.setTooltip (adding ? "Cancel adding a sound"
                                   : "Use the next keyboard or MIDI pad note to add a sound, or select it if it is already available");

    const auto* mapping = draftRow (r);
    const int count = mapping != nullptr ? (int) mapping->variants.size() : 0;
    // The default index is clamped to the sound count. Example: defaultIndex 5 with 3 sounds gives
    // 2, and no sounds gives -1.
    const int defaultIndex = count > 0 ? juce::jlimit (0, count - 1, mapping->defaultIndex) : -1;
    const auto& fields = session.draft.fields.rows[(size_t) r];

    for (int i = 0; i < (int) soundCards.size(); ++i)
    {
        auto& c = *soundCards[(size_t) i];
        // Cards form a reused pool; those past the row's sound count are hidden along with all
        // their parts.
        const bool shown = i < count;
        for (auto* part : std::initializer_list<juce::Component*> { &c, &c.noteChip, &c.defaultButton, &c.auditionButton, &c.recordButton,
                                                                    &c.removeButton })
            part->setVisible (shown);
        if (! shown)
        {
            c.nameLabel.setVisible (false);
            c.nameEditor.setVisible (false);
            continue;
        }

        const auto& sound = mapping->variants[(size_t) i];
        const bool isDefault = i == defaultIndex;
        // The default card shows the session's edit fields rather than the stored sound, so
        // unsaved edits appear on it at once.
        const auto noteText = isDefault ? fields.note : juce::String (sound.note);
        auto name = isDefault ? fields.name.trim() : labelOf (sound);
        // An empty name falls back to "MIDI" plus the note text.
        if (name.isEmpty())
            name = "MIDI " + noteText;
        const bool renaming = i == session.pendingRenameIndex;
        const bool recordingThis = capturing && session.captureTargetSound == i;

        // The card repaints only when its text colour actually changes.
        if (c.findColour (juce::Label::textColourId) != colour)
        {
            c.setColour (juce::Label::textColourId, colour);
            c.repaint();
        }

        c.nameLabel.setVisible (! renaming);
        // During a capture the name label is disabled and the editor becomes read-only.
        c.nameLabel.setEnabled (! capturing);
        c.nameLabel.setText (name, juce::dontSendNotification);
        c.nameLabel.setColour (juce::Label::textColourId, colour);
        c.nameLabel.setTitle ("Rename " + name);
        c.nameLabel.setTooltip ("Click to rename " + name + juce::String::fromUTF8 ("  \xc2\xb7  MIDI ") + noteText
                                + (drum ? ". This sound is shared by Drum 1 and Drum 2." : "."));

        auto& editor = c.nameEditor;
        editor.setVisible (renaming);
        editor.setReadOnly (capturing);
        editor.setDescription ("Sound name for MIDI " + noteText + ". Press Return to finish editing; Save keeps the kit changes.");
        editor.setTooltip (drum ? "Rename this shared sound for both drum tracks. Save keeps the change."
                                : "Rename this sound. Save keeps the change.");
        editor.setColour (juce::TextEditor::textColourId, colour);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, colour);
        editor.setColour (juce::TextEditor::highlightedTextColourId, colour);
        editor.setColour (juce::CaretComponent::caretColourId, colour);
        editor.setColour (juce::TextEditor::outlineColourId, colour.withAlpha ((juce::uint8) 0x73));
        editor.setColour (juce::TextEditor::highlightColourId, colour.withAlpha ((juce::uint8) 0x4c));

        c.noteChip.setText (noteText, juce::dontSendNotification);
        c.noteChip.setColour (juce::Label::textColourId, colour);
        // The note chip is marked selected only on the default card.
        c.noteChip.selected = isDefault;
        c.noteChip.setTitle ("Sound MIDI note " + noteText);
        c.noteChip.setTooltip ("MIDI " + noteText + ": " + name);
        c.noteChip.repaint();

        c.defaultButton.setToggleState (isDefault, juce::dontSendNotification);
        c.defaultButton.setColour (juce::TextButton::buttonColourId, colour.withAlpha ((juce::uint8) 0x12));
        c.defaultButton.setColour (juce::TextButton::buttonOnColourId, colour.withAlpha ((juce::uint8) 0x2e));
        c.defaultButton.setColour (juce::TextButton::textColourOffId, colour);
        c.defaultButton.setColour (juce::TextButton::textColourOnId, colour);
        c.defaultButton.setEnabled (! capturing);
        c.defaultButton.setTitle ((isDefault ? "Default for " : "Set default for ") + title + ": " + name);
        c.defaultButton.setTooltip ("Use MIDI " + noteText + " as the default for " + title
                                    + ". Compare it in the pattern; when stopped, play it once.");

        // Audition needs the backend's auditionNote hook and no running capture.
        c.auditionButton.setEnabled (! capturing && backend.auditionNote != nullptr);
        c.auditionButton.setTitle ("Play " + name + " (MIDI " + noteText + ")");
        c.auditionButton.setTooltip ("Play MIDI " + noteText + " once without changing the default");

        // While idle every Record button works; during a capture only the recording card's button
        // stays enabled, so it can cancel.
        c.recordButton.setEnabled (! capturing || recordingThis);
        c.recordButton.setToggleState (recordingThis, juce::dontSendNotification);
        c.recordButton.setTitle ((recordingThis ? "Cancel recording " : "Record ") + name);
        c.recordButton.setTooltip (recordingThis ? "Cancel recording. This sound keeps its current MIDI note."
                                       : drum
                                       ? "Record a replacement MIDI note for this sound in both drum tracks. Defaults follow the new note."
                                       : "Record the next keyboard or MIDI pad note for this sound");

        // Remove is disabled while a capture runs or when the row has a single sound left.
        c.removeButton.setEnabled (! capturing && count >= 2);
        c.removeButton.setTitle ("Remove " + name + " (MIDI " + noteText + ")");
        c.removeButton.setTooltip (count < 2 ? "Keep at least one sound"
                                       : drum
                                       ? "Remove from both drum tracks. A track using this sound switches to the first remaining sound."
                                       : "Remove this sound. If it is the default, another remaining sound becomes the default.");
    }
}
