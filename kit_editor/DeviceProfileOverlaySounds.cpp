// The sounds of the kit being edited: the instrument tabs with their note chips, the sound cards
// of the selected instrument and their actions, and the row's validation, preview and audition.

#include "kit_editor/DeviceProfileOverlay.h"

#include "views/EditorPalette.h"

namespace
{
// Shown when the backend's audition callback returns false, both from auditionRow and from
// auditionSound.
const char* const auditionRefusedText = "Could not queue the MIDI audition. Try again.";
// Shown by validateRowNote for any failed check other than noteTaken, and by auditionRow when the
// typed note does not parse.
const char* const invalidNoteText = "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again.";

// Rows 2 and 3 are the two drum tracks and share one sound list, so code that touches drum row r
// also reaches the other drum as 5 - r (2 gives 3, 3 gives 2).
bool isDrumRow (int row) { return row == 2 || row == 3; }

// The label is held as a std::string and read as UTF-8.
juce::String labelOf (const Dravo::NoteChoice& sound) { return juce::String::fromUTF8 (sound.label.c_str()); }
} // namespace

// --- Validation, preview, audition -------------------------------------------------------------

bool DeviceProfileOverlay::validateRowNote (int r, bool showMessage)
{
    // The commit result is kept, but the editors are redrawn before it is checked, so they show
    // the draft's state even when the commit fails.
    const auto check = session.draft.commitRow (r);
    // A drum row's commit may move the other drum's default too.
    showRowEditors (r);
    // Drum row 2 also refreshes row 3, and row 3 refreshes row 2.
    if (isDrumRow (r))
        showRowEditors (5 - r);
    if (check == KitDraft::RowCheck::committed)
        return true;

    // With showMessage, the failing row is selected, its cards are rebuilt and library mode is
    // left, so the error appears beside that row's sound list; a taken note quotes the trimmed
    // typed text, e.g. "MIDI 38 is already available. Choose it below."
    if (showMessage)
    {
        session.selectedInstrument = r;
        rebuildSoundCards();
        setLibraryMode (false);
        const auto text = session.draft.fields.rows[(size_t) r].note.trim();
        showError (check == KitDraft::RowCheck::noteTaken ? "MIDI " + text + " is already available. Choose it below."
                                                          : juce::String (invalidNoteText));
    }
    return false;
}

void DeviceProfileOverlay::refreshRowEditors (int r)
{
    // The draft's row fields are refreshed first, so showRowEditors then displays the updated
    // values.
    session.draft.refreshRowFields (r);
    showRowEditors (r);
}

void DeviceProfileOverlay::previewRow (int r) { session.draft.previewRow (r); }

void DeviceProfileOverlay::applySelectedRow (bool audition)
{
    // Only a row whose note commits is marked active and previewed; the audition is skipped while
    // the host reports playing, and a missing isHostPlaying callback counts as not playing.
    const int r = session.selectedInstrument;
    if (! validateRowNote (r, false))
        return;
    session.draft.previews.active[(size_t) r] = true;
    previewRow (r);
    if (audition && (backend.isHostPlaying == nullptr || ! backend.isHostPlaying()))
        auditionRow (r);
}

void DeviceProfileOverlay::auditionRow (int r)
{
    // Plays the typed note field, not the stored variant note, on the row's channel field; nothing
    // happens on the library page, during note capture or without an audition callback.
    if (isLibraryPage() || isCapturing() || backend.auditionNote == nullptr)
        return;

    const auto& fields = session.draft.fields.rows[(size_t) r];
    if (const auto note = parseRowNote (fields.note))
    {
        if (! backend.auditionNote (*note, fields.channel))
            showError (auditionRefusedText);
    }
    else
    {
        showError (invalidNoteText);
    }
}

// --- Names ---------------------------------------------------------------------------------------

juce::String DeviceProfileOverlay::rowDisplayName (int r) const
{
    // r is clamped to 0..numRows-1 for both lookups; a typed name wins, and an empty or
    // all-whitespace name falls back to the built-in display name.
    const auto typed = session.draft.fields.rows[(size_t) juce::jlimit (0, numRows - 1, r)].name.trim();
    return typed.isNotEmpty() ? typed : juce::String (Dravo::instrumentDisplayNames.at (juce::jlimit (0, numRows - 1, r)));
}

juce::String DeviceProfileOverlay::instrumentTitle (int r) const
{
    // The drum rows get fixed titles, whatever name is typed.
    if (r == 2)
        return "Drum 1";
    if (r == 3)
        return "Drum 2";
    return rowDisplayName (r);
}

juce::String DeviceProfileOverlay::keyboardRowName (int r) const
{
    // Both drum rows share the label "Drums"; other rows use the loaded kit's default variant
    // label (not the draft's), with defaultIndex clamped, so defaultIndex 5 with three variants
    // reads variant 2; a missing instrument or empty label falls back to the display name.
    if (isDrumRow (r))
        return "Drums";
    const auto& kit = session.draft.loadedKit;
    if (const auto found = kit.instruments.find (r); found != kit.instruments.end() && ! found->second.variants.empty())
    {
        const auto& variants = found->second.variants;
        const auto label = labelOf (variants[(size_t) juce::jlimit (0, (int) variants.size() - 1, found->second.defaultIndex)]).trim();
        if (label.isNotEmpty())
            return label;
    }
    return Dravo::instrumentDisplayNames.at (r);
}

// --- The instrument tab ------------------------------------------------------------------------

void DeviceProfileOverlay::refreshRowHeader (int r)
{
    auto& row = rows[(size_t) r];
    // The chip list is rebuilt on every call, and a typed note that parses replaces the default
    // variant's note, so the chips follow the note field before it is committed.
    const auto typedNote = parseRowNote (session.draft.fields.rows[(size_t) r].note);
    row.chipNotes.clear();
    row.currentNote = -1;

    if (const auto* mapping = draftRow (r); mapping != nullptr && ! mapping->variants.empty())
    {
        const int defaultIndex = juce::jlimit (0, (int) mapping->variants.size() - 1, mapping->defaultIndex);
        for (int i = 0; i < (int) mapping->variants.size(); ++i)
        {
            // Example: variant notes 36, 38, 36 with default 1 and typed 40 give chips 36 and 40
            // and currentNote 40; the duplicate 36 is skipped, and a note outside 0..127 gets no
            // chip but can still become currentNote.
            const int note = i == defaultIndex && typedNote.has_value() ? *typedNote : mapping->variants[(size_t) i].note;
            if (i == defaultIndex)
                row.currentNote = note;
            if (note >= 0 && note < 128 && std::find (row.chipNotes.begin(), row.chipNotes.end(), note) == row.chipNotes.end())
                row.chipNotes.push_back (note);
        }
    }

    const auto colour = kitRowColour (r);
    for (const int note : row.chipNotes)
    {
        // Chips are indexed by note number and created once per note, then reused; chips for notes
        // that drop out of chipNotes are left as they are here.
        auto& chip = row.noteChips[(size_t) note];
        if (chip == nullptr)
        {
            chip = std::make_unique<NoteChip>();
            addInfoLabel (row.selectButton, *chip, juce::String (note));
            chip->setComponentID ("sound-note-chip-" + juce::String (r) + "-" + juce::String (note));
            // The chip takes neither clicks nor focus, so presses and keyboard focus reach the
            // select button it sits on.
            chip->setInterceptsMouseClicks (false, false);
            chip->setWantsKeyboardFocus (false);
        }
        // The current note is bold; the tooltip wording differs for drum rows because their notes
        // are shared between both drums.
        const bool selected = note == row.currentNote;
        chip->selected = selected;
        chip->setFont (juce::Font (10.5f, selected ? juce::Font::bold : juce::Font::plain));
        chip->setColour (juce::Label::textColourId, colour);
        chip->setTitle ("MIDI " + juce::String (note));
        chip->setTooltip ("MIDI " + juce::String (note) + juce::String::fromUTF8 (" \xc2\xb7 ")
                          + (isDrumRow (r) ? (selected ? "Selected for this drum track" : "Shared sound")
                                           : (selected ? "Default variant" : "Kept variant")));
        chip->repaint();
    }

    // The count text, e.g. "1 note" or "3 notes", appears in the count label, the button's title
    // and its tooltip.
    const int count = (int) row.chipNotes.size();
    const auto countText = juce::String (count) + (count == 1 ? " note" : " notes");
    row.noteCountLabel.setText (countText, juce::dontSendNotification);

    const auto title = instrumentTitle (r);
    juce::StringArray notes;
    for (const int note : row.chipNotes)
        notes.add (juce::String (note));
    row.selectButton.setTitle ("Select " + title + ", " + countText);
    // The description adds a waiting note while this row is the one capturing.
    row.selectButton.setDescription ("MIDI notes: " + notes.joinIntoString (", ") + ". Default: " + juce::String (row.currentNote) + "."
                                     + (session.captureInstrument == r ? " Waiting for a MIDI note." : ""));
    row.selectButton.setTooltip ("Select " + title + " to explore " + countText + (isDrumRow (r) ? " shared by Drum 1 and Drum 2." : ".")
                                 + " Selected MIDI " + juce::String (row.currentNote) + ".");
}

// --- Sound cards ---------------------------------------------------------------------------------

void DeviceProfileOverlay::rebuildSoundCards()
{
    // Cards are only added here, never removed, until there are at least as many as the selected
    // row's variants; each callback captures the card index n, so it acts on variant n of
    // whichever instrument is selected when it fires.
    const auto* mapping = draftRow (session.selectedInstrument);
    const size_t wanted = mapping != nullptr ? mapping->variants.size() : 0;

    while (soundCards.size() < wanted)
    {
        const int n = (int) soundCards.size();
        const auto number = juce::String (n);
        auto made = std::make_unique<SoundCard>();
        auto& c = *made;

        c.setComponentID ("profile-variant-card-" + number);
        soundListContent.addAndMakeVisible (c);

        addInfoLabel (soundListContent, c.nameLabel, {});
        c.nameLabel.setFont (juce::Font (13.0f, juce::Font::bold));
        c.nameLabel.setComponentID ("profile-variant-identity-" + number);
        c.nameLabel.setMinimumHorizontalScale (1.0f);
        c.nameLabel.setBorderSize ({ 0, 5, 0, 5 });
        c.nameLabel.setMouseCursor (juce::MouseCursor::IBeamCursor);
        c.nameLabel.setWantsKeyboardFocus (true);
        // Activating the name label starts renaming that card's sound.
        c.nameLabel.onActivate = [this, n] { beginSoundRename (n); };

        c.defaultButton.setComponentID ("profile-variant-select-" + number);
        c.defaultButton.setColour (juce::TextButton::buttonColourId, EditorPalette::surface);
        c.defaultButton.setColour (juce::TextButton::buttonOnColourId, EditorPalette::selectedSurface);
        c.defaultButton.setColour (juce::TextButton::textColourOffId, EditorPalette::text);
        c.defaultButton.setColour (juce::TextButton::textColourOnId, EditorPalette::text);
        c.defaultButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        soundListContent.addAndMakeVisible (c.defaultButton);
        c.defaultButton.onClick = [this, n] { makeDefaultSound (n); };

        addActionButton (soundListContent, c.auditionButton, {}, "profile-variant-audition-" + number);
        c.auditionButton.onClick = [this, n] { auditionSound (n); };
        addActionButton (soundListContent, c.recordButton, {}, "profile-variant-record-" + number);
        c.recordButton.onClick = [this, n] { startCaptureForSound (n); };
        addActionButton (soundListContent, c.removeButton, {}, "profile-variant-remove-" + number);
        c.removeButton.onClick = [this, n] { removeSound (n); };

        auto& editor = c.nameEditor;
        editor.setColour (juce::TextEditor::backgroundColourId, EditorPalette::windowBackground);
        editor.setColour (juce::TextEditor::textColourId, EditorPalette::text);
        editor.setColour (juce::TextEditor::outlineColourId, EditorPalette::mutedOutline);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, EditorPalette::teal.withAlpha (0.78f));
        editor.setColour (juce::TextEditor::highlightColourId, EditorPalette::teal.withAlpha (0.24f));
        editor.setColour (juce::TextEditor::highlightedTextColourId, EditorPalette::highlightedText);
        editor.setComponentID ("profile-variant-name-" + number);
        editor.setTitle ("Sound name");
        editor.setFont (juce::Font (13.0f, juce::Font::bold));
        editor.setBorder ({ 1, 1, 1, 1 });
        editor.setIndents (4, 0);
        editor.setJustification (juce::Justification::centredLeft);
        editor.setTextToShowWhenEmpty ("Optional sound name", EditorPalette::subtext);
        // Undo and redo keys typed in the name editor go to the overlay's keyPressed.
        editor.undoRedoKeyHandler = [this] (const juce::KeyPress& key) { return keyPressed (key); };
        editor.onTextChange = [this, n] {
            // Each keystroke commits the name with coalesceNextPush set to true; the
            // ScopedValueSetter puts the previous value back when the commit returns.
            const juce::ScopedValueSetter<bool> coalescing (coalesceNextPush, true);
            commitSoundName (n);
        };
        editor.onReturnKey = [this, n] { finishSoundRename (n, true); };
        // Escape cancels a running note capture first; only when none is running does it revert
        // the rename.
        editor.onEscapeKey = [this, n] {
            if (isCapturing())
                cancelNoteCapture (true);
            else
                cancelSoundRename (n);
        };
        // hasKeyboardFocus (true) also counts the editor's children, so focus moving inside the
        // editor does not end the rename; only the card being renamed finishes, with the same
        // steps as finishSoundRename but without refocusing, and coalescing ends in every case.
        editor.onFocusLost = [this, n] {
            auto* cardAt = card (n);
            const bool focusLeft = cardAt == nullptr || ! cardAt->nameEditor.hasKeyboardFocus (true);
            if (focusLeft && ! isCapturing() && n == session.pendingRenameIndex)
            {
                commitSoundName (n);
                session.pendingRenameIndex = -1;
                session.history.endCoalescing();
                updateControls();
                scrollToSound (n);
            }
            session.history.endCoalescing();
        };

        addInfoLabel (soundListContent, c.noteChip, {});
        c.noteChip.setComponentID ("profile-variant-midi-" + number);
        c.noteChip.setFont (juce::Font (11.0f));

        for (auto* part : std::initializer_list<juce::Component*> { &c.nameLabel, &c.defaultButton, &c.auditionButton, &c.recordButton,
                                                                    &c.removeButton, &editor, &c.noteChip })
            soundListContent.addAndMakeVisible (part);

        soundCards.push_back (std::move (made));
    }

    refreshSoundCards();
}

void DeviceProfileOverlay::beginSoundRename (int n)
{
    // Any other rename in progress is committed first; the rename is refused during capture or
    // when the row's note fails validation, with the error shown.
    commitSoundName (session.pendingRenameIndex);
    if (isCapturing() || ! validateRowNote (session.selectedInstrument, true))
        return;
    const auto* mapping = draftRow (session.selectedInstrument);
    auto* c = card (n);
    if (mapping == nullptr || c == nullptr || n >= (int) mapping->variants.size())
        return;

    // Coalescing is closed before the rename starts, so its edits do not merge into an earlier
    // step.
    session.history.endCoalescing();
    session.pendingRenameIndex = n;
    soundNameBeforeRename = labelOf (mapping->variants[(size_t) n]);
    // The saved name is what cancelSoundRename restores; it is set without notification so
    // onTextChange does not commit it.
    c->nameEditor.setText (soundNameBeforeRename, juce::dontSendNotification);
    clearStatus();
    scrollToSound (n);
    if (c->nameEditor.isShowing())
        c->nameEditor.grabKeyboardFocus();
    // Selecting all the text means the first keystroke replaces the old name.
    c->nameEditor.selectAll();
}

void DeviceProfileOverlay::commitSoundName (int index)
{
    // Only the card under rename commits, so callers can pass pendingRenameIndex even when it is
    // -1.
    if (isCapturing() || index < 0 || index != session.pendingRenameIndex)
        return;
    auto* c = card (index);
    if (c == nullptr)
        return;

    const int r = session.selectedInstrument;
    // When renameSound reports a change, the row's editors are redrawn, along with the other
    // drum's for a drum row; updateControls runs either way.
    if (session.draft.renameSound (r, index, c->nameEditor.getText()))
    {
        showRowEditors (r);
        if (isDrumRow (r))
            showRowEditors (5 - r);
    }
    updateControls();
}

void DeviceProfileOverlay::finishSoundRename (int index, bool refocus)
{
    if (isCapturing() || index < 0 || index != session.pendingRenameIndex)
        return;

    // The last typed text is committed before the rename state is cleared and the coalesced
    // history step is closed.
    commitSoundName (index);
    session.pendingRenameIndex = -1;
    session.history.endCoalescing();
    updateControls();
    scrollToSound (index);
    if (auto* c = card (index); refocus && c != nullptr && c->nameLabel.isShowing())
        c->nameLabel.grabKeyboardFocus();
}

void DeviceProfileOverlay::cancelSoundRename (int index)
{
    if (isCapturing() || index < 0 || index != session.pendingRenameIndex)
        return;
    // The saved name is committed under coalescing, then finishSoundRename runs even when the card
    // is missing.
    if (auto* c = card (index))
    {
        // Part of the same typing run, so the history keeps no step for a rename taken back.
        c->nameEditor.setText (soundNameBeforeRename, juce::dontSendNotification);
        const juce::ScopedValueSetter<bool> coalescing (coalesceNextPush, true);
        commitSoundName (index);
    }
    finishSoundRename (index, true);
}

void DeviceProfileOverlay::makeDefaultSound (int n)
{
    if (isCapturing())
        return;
    // A pending rename is committed before the default changes.
    commitSoundName (session.pendingRenameIndex);

    const int r = session.selectedInstrument;
    auto& mapping = session.draft.ensureRow (r);
    if (n < 0 || n >= (int) mapping.variants.size())
        return;

    // Example: default 0 has note 36, sound 2 has note 38 and the typed note is "38". The commit
    // fails as noteTaken, fallback is true, variant 0 keeps 36 and takes the typed name, and sound
    // 2 becomes the default. Any other failure shows the error and stops.
    if (! validateRowNote (r, false))
    {
        // The typed note of the old default is the note of sound n: the old default keeps its own
        // note and takes the typed name, and sound n becomes the default.
        const auto text = session.draft.fields.rows[(size_t) r].note.trim();
        const bool fallback = n != mapping.defaultIndex && text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3
            && text.getIntValue() == mapping.variants[(size_t) n].note;
        if (! fallback)
        {
            validateRowNote (r, true);
            return;
        }
        mapping.variants[(size_t) mapping.defaultIndex].label = session.draft.fields.rows[(size_t) r].name.trim().toStdString();
        session.draft.syncSharedDrumSounds (r, -1, true, -1);
    }

    // refreshRowEditors reloads the fields from the new default, so the second validation checks
    // the new default's note; on success the row is previewed and auditioned, as applySelectedRow
    // (true) does.
    session.draft.ensureRow (r).defaultIndex = n;
    refreshRowEditors (r);
    if (isDrumRow (r))
        showRowEditors (5 - r);
    if (validateRowNote (r, false))
    {
        session.draft.previews.active[(size_t) r] = true;
        previewRow (r);
        if (backend.isHostPlaying == nullptr || ! backend.isHostPlaying())
            auditionRow (r);
    }
    clearStatus();
    scrollToDefaultSound();
}

void DeviceProfileOverlay::auditionSound (int n)
{
    const int r = session.selectedInstrument;
    const auto* mapping = draftRow (r);
    if (isCapturing() || mapping == nullptr || n < 0 || n >= (int) mapping->variants.size() || backend.auditionNote == nullptr)
        return;

    // The default sound, with its index clamped, plays through auditionRow and so uses the typed
    // note; other sounds play their stored note on the channel box's selected id.
    if (n == juce::jlimit (0, (int) mapping->variants.size() - 1, mapping->defaultIndex))
    {
        auditionRow (r);
        return;
    }
    if (! backend.auditionNote (mapping->variants[(size_t) n].note, rows[(size_t) r].channelBox.getSelectedId()))
        showError (auditionRefusedText);
}

void DeviceProfileOverlay::removeSound (int n)
{
    commitSoundName (session.pendingRenameIndex);
    const int r = session.selectedInstrument;
    // Validation runs before anything is erased, so an invalid typed note blocks removal and shows
    // its error.
    if (isCapturing() || ! validateRowNote (r, true))
        return;

    auto& draft = session.draft;
    auto& mapping = draft.ensureRow (r);
    // The last remaining sound cannot be removed.
    if (mapping.variants.size() < 2 || n < 0 || n >= (int) mapping.variants.size())
        return;

    const int removedNote = mapping.variants[(size_t) n].note;
    const int oldDefault = mapping.defaultIndex;
    const bool wasDefault = n == oldDefault;
    bool otherDefaultHadNote = false;
    // For a drum row, this records whether the other drum's default uses the removed note, which
    // decides the status wording.
    if (isDrumRow (r))
    {
        const auto& other = draft.ensureRow (5 - r);
        otherDefaultHadNote = other.variants[(size_t) other.defaultIndex].note == removedNote;
    }

    mapping.variants.erase (mapping.variants.begin() + n);
    // The rename follows its card: renaming sound 3 and removing sound 1 moves it to 2, and
    // removing the renamed sound ends the rename.
    if (session.pendingRenameIndex == n)
        session.pendingRenameIndex = -1;
    else if (session.pendingRenameIndex > n)
        --session.pendingRenameIndex;

    // Example: default 3 with sound 1 removed becomes 2. When the default itself is removed, a
    // drum row goes to 0; any other row keeps its index clamped to the end, so removing default 2
    // of three gives 1, and removing default 1 of three gives the next sound.
    if (n < mapping.defaultIndex)
        --mapping.defaultIndex;
    if (isDrumRow (r) && wasDefault)
        mapping.defaultIndex = 0;
    else
        mapping.defaultIndex = juce::jmin (mapping.defaultIndex, (int) mapping.variants.size() - 1);

    draft.syncSharedDrumSounds (r, -1, false, -1);
    refreshRowEditors (r);
    if (isDrumRow (r))
        showRowEditors (5 - r);
    // Cards are reused by index, so the renamed card's editor takes the label of the variant now
    // at its index.
    if (session.pendingRenameIndex >= 0)
        if (auto* c = card (session.pendingRenameIndex))
            c->nameEditor.setText (labelOf (mapping.variants[(size_t) session.pendingRenameIndex]), juce::dontSendNotification);
    rebuildSoundCards();
    // When the default was removed, the new default is previewed and auditioned.
    if (wasDefault)
        applySelectedRow (true);

    // Example: "Removed MIDI 38. Default is now MIDI 40."; drum rows quote both drums' note
    // editors instead.
    juce::String message = "Removed MIDI " + juce::String (removedNote);
    if (isDrumRow (r))
    {
        message += " from both drums.";
        if (wasDefault || otherDefaultHadNote)
            message += " Defaults: Drum 1 MIDI " + rows[2].noteEditor.getText() + "; Drum 2 MIDI " + rows[3].noteEditor.getText() + ".";
        else
            message += " Defaults are unchanged.";
    }
    else
    {
        message += ".";
        const auto& now = draft.ensureRow (r);
        message += wasDefault ? " Default is now MIDI " + juce::String (now.variants[(size_t) now.defaultIndex].note) + "."
                              : juce::String (" Default is unchanged.");
    }
    showStatus (message, false);
    scrollToDefaultSound();
}

// --- Scrolling the sound list ----------------------------------------------------------------------

void DeviceProfileOverlay::scrollToSound (int index)
{
    if (index < 0)
        return;
    // Cards sit on a 40-pixel pitch and are 36 tall. Example: view at 95 with 100 visible rounds
    // top to 80; card 5 (top 200) ends below 180, so top becomes min (136, 200) = 136, while card
    // 1 (top 40) scrolls up to 40.
    constexpr int pitch = 40, cardHeight = 36;
    auto top = soundList.getViewPositionY() / pitch * pitch;
    const int visible = soundList.getMaximumVisibleHeight();
    const int cardTop = index * pitch;
    if (cardTop < top)
        top = cardTop;
    else if (cardTop + cardHeight > top + visible)
        top = juce::jmin (cardTop - visible + cardHeight, cardTop);
    soundList.setViewPosition (soundList.getViewPositionX(), juce::jmax (0, top));
}

void DeviceProfileOverlay::scrollToDefaultSound()
{
    // Scrolls to the stored defaultIndex of the selected row; nothing happens when that row has no
    // mapping.
    if (const auto* mapping = draftRow (session.selectedInstrument))
        scrollToSound (mapping->defaultIndex);
}
