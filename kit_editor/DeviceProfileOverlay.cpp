// The overlay's frame: its children, the two pages, opening and closing, keys, hover forwarding
// and the one refresh after every change.

#include "kit_editor/DeviceProfileOverlay.h"

#include "views/EditorPalette.h"

#include "kit_editor/KitBrowserWiring.h"
#include "kit_editor/KitEditorStyle.h"
#include "views/OverlayCardLook.h"
#include "engine/kits/ProfileStore.h"

namespace
{

// Rows 2 and 3 share one sound set. Both use bit 2 in the keyboard marks, and both get the "shared
// sound" texts.
bool isDrumRow (int row) { return row == 2 || row == 3; }
} // namespace

// The session gets the moved backend and a view whose callbacks all point back into this overlay.
DeviceProfileOverlay::DeviceProfileOverlay (Backend b) : backend (std::move (b)), session (backend, makeView())
{
    session.onStatus = [this] (const juce::String& text, bool isError) {
        statusLabel.setText (text, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, isError ? EditorPalette::red : EditorPalette::teal);
        // Empty status text hides the label. Errors are shown in red, other messages in teal.
        statusLabel.setVisible (text.isNotEmpty());
    };
    session.onKitChanged = [this] {
        // Called through a copy, so the handler may replace onKitChanged.
        if (auto changed = onKitChanged)
            changed();
    };

    // Focus on the overlay lets Escape and Ctrl+Z reach keyPressed.
    setWantsKeyboardFocus (true);

    titleLabel.setText ("MIDI Kits", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, EditorPalette::text);
    addAndMakeVisible (titleLabel);

    // Added hidden; setLibraryMode shows it on the library page.
    addChildComponent (browser);
    // connectBrowserToSession routes the browser's callbacks into the session.
    connectBrowserToSession (browser, session, *this);
    // The search filters as it is typed: nothing is pending, so its Escape closes at once.
    browser.searchBox.onEscapeKey = [this] { escapeKeyPressed(); };

    addActionButton (*this, newKitButton, "+ New kit", "kit-new");
    newKitButton.setTooltip ("Create a kit with your own MIDI notes");
    newKitButton.onClick = [this] { session.newKitClicked(); };

    addActionButton (*this, loadButton, "Load kit", "profile-open-kit");
    loadButton.setColour (juce::TextButton::textColourOffId, EditorPalette::teal);
    loadButton.setColour (juce::TextButton::textColourOnId, EditorPalette::teal);
    loadButton.onClick = [this] {
        // Load and Edit both open the selected kit and differ only in the flag, false for Load and
        // true for Edit. With no kit selected, nothing happens.
        if (const auto kit = session.getSelectedKit())
            session.openKit (kit->id, false);
    };

    addActionButton (*this, editButton, "Edit kit", "profile-map-learn");
    editButton.setTooltip ("Edit the selected kit's names, MIDI notes, and channels");
    editButton.onClick = [this] {
        if (const auto kit = session.getSelectedKit())
            session.openKit (kit->id, true);
    };

    addActionButton (*this, saveButton, "Save", "profile-save-draft");
    saveButton.onClick = [this] { session.saveClicked(); };

    addActionButton (*this, undoButton, {}, "profile-undo");
    undoButton.setTitle ("Undo");
    undoButton.setTooltip ("Undo kit edit (Ctrl+Z / Cmd+Z)");
    // -1 steps back through the kit history, and +1 (the redo button below) steps forward.
    undoButton.onClick = [this] { session.applyKitHistory (-1); };
    addActionButton (*this, redoButton, {}, "profile-redo");
    redoButton.setTitle ("Redo");
    redoButton.setTooltip ("Redo kit edit (Ctrl+Shift+Z / Cmd+Shift+Z)");
    redoButton.onClick = [this] { session.applyKitHistory (1); };

    addInfoLabel (*this, soundsHeader, {});
    soundsHeader.setComponentID ("profile-record-progress");
    addInfoLabel (*this, channelLabel, "Channel (all sounds)");
    channelLabel.setFont (juce::Font (12.0f));
    addInfoLabel (*this, capturePrompt, {});
    capturePrompt.setFont (juce::Font (12.0f));
    capturePrompt.setComponentID ("profile-add-prompt");
    capturePrompt.setMinimumHorizontalScale (1.0f);
    addInfoLabel (*this, instrumentsLabel, "INSTRUMENTS");
    addInfoLabel (*this, soundSectionLabel, "VARIANTS");
    soundSectionLabel.setFont (juce::Font (12.0f, juce::Font::bold));

    addActionButton (soundListContent, addSoundRow, "+ Add sound", "profile-variant-add");
    addSoundRow.setTitle ("Add sound");
    addSoundRow.onClick = [this] { startCaptureForNewSound(); };
    // true listens to every descendant, so hovering anywhere over the sound cards updates the
    // hover state.
    soundListContent.addMouseListener (this, true);

    soundList.setComponentID ("profile-variants");
    // false: soundListContent is a member, not owned by the viewport.
    soundList.setViewedComponent (&soundListContent, false);
    soundList.setScrollBarsShown (true, false, false, false);
    soundList.setScrollBarThickness (8);
    soundList.setWantsKeyboardFocus (false); // the cards' controls take the keys, each with its mark
    addAndMakeVisible (soundList);

    addActionButton (*this, octaveDownButton, "<", "profile-audition-octave-down");
    octaveDownButton.setTooltip ("Show the previous MIDI octave");
    // Each button shifts the keyboard by one octave of 12 notes.
    octaveDownButton.onClick = [this] { setKeyboardBaseNote (keyboardBaseNote - 12); };
    addActionButton (*this, octaveUpButton, ">", "profile-audition-octave-up");
    octaveUpButton.setTooltip ("Show the next MIDI octave");
    octaveUpButton.onClick = [this] { setKeyboardBaseNote (keyboardBaseNote + 12); };

    // The keyboard sets up its own id, colours, focus and key width.
    keyboard.onKeyPressed = [this] (int note) { keyboardKeyPressed (note); };
    keyboard.onKeyHovered = [this] (int note) { keyboardKeyHovered (note); };
    keyboard.onKeyReleased = [this] { keyboardKeyReleased(); };
    addAndMakeVisible (keyboard);
    // The keyboard starts at note 36.
    setKeyboardBaseNote (36);

    KitEditorStyle::applyTextEditorStyle (kitNameEditor);
    kitNameEditor.setComponentID ("profile-name");
    kitNameEditor.setTitle ("Kit name");
    kitNameEditor.setTooltip ("Rename this kit, then click Save");
    kitNameEditor.setFont (juce::Font (18.0f, juce::Font::bold));
    // Sends key presses to the overlay's keyPressed, so Ctrl+Z in the name field steps the kit
    // history.
    kitNameEditor.undoRedoKeyHandler = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    kitNameEditor.onTextChange = [this] {
        session.draft.fields.kitName = kitNameEditor.getText();
        // For the duration of this refresh, pushHistory is asked to merge the entry with the
        // previous one, so a run of typing becomes one undo step. Losing focus or pressing Return
        // ends the run.
        const juce::ScopedValueSetter<bool> coalescing (coalesceNextPush, true);
        updateControls();
    };
    kitNameEditor.onFocusLost = [this] { session.history.endCoalescing(); };
    kitNameEditor.onReturnKey = [this] { session.history.endCoalescing(); };
    kitNameEditor.onEscapeKey = [this] { escapeKeyPressed(); };
    addAndMakeVisible (kitNameEditor);

    for (int row = 0; row < numRows; ++row)
        buildRow (row);

    // Save's text uses the teal colour, and Delete's (below) the red one.
    KitEditorStyle::applyTextButtonColours (saveButton, EditorPalette::argb::surface, EditorPalette::argb::raisedSurface,
                                            EditorPalette::argb::teal);
    addActionButton (*this, deleteButton, "Delete", "profile-delete");
    KitEditorStyle::applyTextButtonColours (deleteButton, EditorPalette::argb::surface, EditorPalette::argb::raisedSurface,
                                            EditorPalette::argb::red);
    addActionButton (*this, closeButton, "Close", "profile-close");
    saveButton.setTooltip ("Save the kit name, instrument names, MIDI notes and channels; included kits create your own copy");
    closeButton.onClick = [this] { closeClicked(); };
    deleteButton.onClick = [this] { session.requestDeleteKit(); };

    addInfoLabel (*this, editorHintLabel, {});
    editorHintLabel.setFont (juce::Font (13.0f));
    editorHintLabel.setMinimumHorizontalScale (1.0f);
    editorHintLabel.setComponentID ("profile-record-instructions");
    addInfoLabel (*this, statusLabel, {});
    statusLabel.setFont (juce::Font (12.0f));
    statusLabel.setMinimumHorizontalScale (1.0f);
    statusLabel.setComponentID ("profile-status");

    setComponentID ("dravo-kit-editor");
    // Starts on the editor page; open() switches to the library when the overlay is shown.
    setLibraryMode (false);
}

DeviceProfileOverlay::~DeviceProfileOverlay()
{
    // Teardown stops notes, ends any capture silently, clears previews and auditions. Backend
    // hooks are called only when set.
    keyboard.releaseMouseNote();
    endCaptureSilently();
    updateControls();
    session.draft.clearPreviews();
    if (backend.clearPreviewNotes)
        backend.clearPreviewNotes();
    if (backend.cancelAuditions)
        backend.cancelAuditions();
    soundListContent.removeMouseListener (this);
    // Detaches the member content before destruction.
    soundList.setViewedComponent (nullptr, false);
}

KitEditorView DeviceProfileOverlay::makeView()
{
    KitEditorView view;
    attachBrowserToView (view, browser);
    view.isLibraryPage = [this] { return isLibraryPage(); };
    view.setLibraryMode = [this] (bool library) { setLibraryMode (library); };
    view.hide = [this] { setVisible (false); };
    view.reopen = [this] { open(); };
    view.cancelNoteCapture = [this] { cancelNoteCapture (true); };
    view.commitPendingRename = [this] { commitSoundName (session.pendingRenameIndex); };
    view.updateControls = [this] { updateControls(); };
    view.resetHover = [this] {
        clearHover();
        keyboard.releaseMouseNote();
    };
    // Captures a copy of resetHover, so showDraft does not depend on the view object it was built
    // in.
    view.showDraft = [this, resetHover = view.resetHover] {
        resetHover();
        showDraftInEditors();
        rebuildSoundCards();
    };
    view.scrollToSound = [this] (int index) { scrollToSound (index); };
    // Typing then replaces the placeholder name.
    view.focusKitName = [this] {
        if (! kitNameEditor.isShowing())
            return;
        kitNameEditor.grabKeyboardFocus();
        kitNameEditor.selectAll();
    };
    return view;
}

void DeviceProfileOverlay::addInfoLabel (juce::Component& parent, juce::Label& label, const juce::String& text)
{
    // Shared label style: 13-pt subtext with no border. Callers override the font or colour
    // afterwards.
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (13.0f));
    label.setColour (juce::Label::textColourId, EditorPalette::subtext);
    label.setBorderSize ({});
    parent.addAndMakeVisible (label);
}

void DeviceProfileOverlay::addActionButton (juce::Component& parent, juce::Button& button, const juce::String& text,
                                            const juce::String& componentId)
{
    button.setButtonText (text);
    button.setComponentID (componentId);
    button.setColour (juce::TextButton::buttonColourId, EditorPalette::surface);
    button.setColour (juce::TextButton::buttonOnColourId, EditorPalette::selectedSurface);
    button.setColour (juce::TextButton::textColourOffId, EditorPalette::text);
    button.setColour (juce::TextButton::textColourOnId, EditorPalette::text);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    parent.addAndMakeVisible (button);
}

void DeviceProfileOverlay::buildRow (int r)
{
    // Builds one row's editors, channel box, select button and audition button. Every callback
    // captures the row index, not the row.
    auto& row = rows[(size_t) r];
    const auto number = juce::String (r + 1);

    KitEditorStyle::applyTextEditorStyle (row.nameEditor);
    row.nameEditor.setFont (juce::Font (18.0f, juce::Font::bold));
    row.nameEditor.setComponentID ("sound-name-" + juce::String (r));
    row.nameEditor.setTitle ("Row " + number + " variant name");
    row.nameEditor.setTooltip ("Name this variant, then click Save");
    // at() throws for a row beyond the display-name table.
    row.nameEditor.setTextToShowWhenEmpty (Dravo::instrumentDisplayNames.at (r), EditorPalette::subtext);
    addAndMakeVisible (row.nameEditor);

    KitEditorStyle::applyTextEditorStyle (row.noteEditor);
    // The note editor is made a display-only buffer: transparent, read-only, without caret, clicks
    // or focus.
    for (const auto id :
         { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId })
        row.noteEditor.setColour (id, juce::Colours::transparentBlack);
    row.noteEditor.setColour (juce::TextEditor::textColourId, EditorPalette::subtext);
    row.noteEditor.setFont (juce::Font (12.0f));
    row.noteEditor.setJustification (juce::Justification::centred);
    // At most three digits, enough for MIDI notes 0 to 127.
    row.noteEditor.setInputRestrictions (3, "0123456789");
    row.noteEditor.setReadOnly (true);
    row.noteEditor.setCaretVisible (false);
    row.noteEditor.setInterceptsMouseClicks (false, false);
    row.noteEditor.setWantsKeyboardFocus (false);
    row.noteEditor.setComponentID ("midi-note-" + juce::String (r));
    row.noteEditor.setTitle ("Row " + number + " MIDI note");
    row.noteEditor.setTooltip ("MIDI note of the selected sound");
    addAndMakeVisible (row.noteEditor);

    auto& box = row.channelBox;
    styleOverlayComboBox (box, EditorPalette::focusOutline);
    // Item ids equal the channel numbers 1 to 16, so getSelectedId is the channel. It returns 0
    // when nothing is selected.
    for (int channel = 1; channel <= 16; ++channel)
        box.addItem (juce::String (channel), channel);
    addAndMakeVisible (box);
    box.setComponentID ("midi-channel-" + juce::String (r));
    box.setTitle ("Row " + number + " MIDI channel");
    box.onChange = [this, r] {
        // Writes the new channel into the draft. On the selected row it releases any held keyboard
        // note, and it re-previews when the note is valid and the row is previewing.
        session.draft.fields.rows[(size_t) r].channel = rows[(size_t) r].channelBox.getSelectedId();
        if (r == session.selectedInstrument)
            keyboard.releaseMouseNote();
        if (validateRowNote (r, false) && session.draft.previews.active[(size_t) r])
            previewRow (r);
        updateControls();
    };

    addActionButton (*this, row.selectButton, {}, "sound-select-" + juce::String (r));
    // false: only the select button itself is listened to, which mouseExit uses to end chip hover.
    row.selectButton.addMouseListener (this, false);
    row.selectButton.onClick = [this, r] { selectInstrument (r); };

    addInfoLabel (*this, row.noteCountLabel, {});
    row.noteCountLabel.setFont (juce::Font (11.0f));
    row.noteCountLabel.setComponentID ("sound-note-count-" + juce::String (r));
    row.noteCountLabel.setInterceptsMouseClicks (false, false);
    row.noteCountLabel.setMinimumHorizontalScale (1.0f);
    // The count label and overflow chip live inside the select button, so they move and hide with
    // it.
    row.selectButton.addAndMakeVisible (row.noteCountLabel);

    addInfoLabel (*this, row.overflowChip, {});
    row.overflowChip.setColour (juce::Label::textColourId, kitRowColour (r));
    row.overflowChip.setFont (juce::Font (10.5f));
    row.overflowChip.setComponentID ("sound-note-overflow-" + juce::String (r));
    row.overflowChip.setInterceptsMouseClicks (false, false);
    row.selectButton.addAndMakeVisible (row.overflowChip);

    addActionButton (*this, row.auditionButton, juce::String::fromUTF8 ("\xe2\x96\xb6"), "sound-audition-" + juce::String (r));
    row.auditionButton.onClick = [this, r] { auditionRow (r); };

    // The buffers are never typed into on screen; a text set with notification still commits.
    row.noteEditor.onTextChange = [this, r] {
        session.draft.fields.rows[(size_t) r].note = rows[(size_t) r].noteEditor.getText();
        const bool previewing = session.draft.previews.active[(size_t) r];
        // Validation runs for drum rows always and for other rows only while previewing; a preview
        // is sent only when previewing and the note is valid.
        if ((isDrumRow (r) || previewing) && validateRowNote (r, false) && previewing)
            previewRow (r);
        updateControls();
    };
    row.nameEditor.onTextChange = [this, r] {
        session.draft.fields.rows[(size_t) r].name = rows[(size_t) r].nameEditor.getText();
        // Renaming a shared drum sound re-checks its note.
        if (isDrumRow (r))
            validateRowNote (r, false);
        updateControls();
    };
}

// --- Showing the draft ---------------------------------------------------------------------------

void DeviceProfileOverlay::showRowEditors (int r)
{
    const auto& fields = session.draft.fields.rows[(size_t) r];
    auto& row = rows[(size_t) r];
    // Shown without notification, so displaying the draft neither writes back into it nor pushes
    // history.
    row.nameEditor.setText (fields.name, juce::dontSendNotification);
    row.noteEditor.setText (fields.note, juce::dontSendNotification);
    row.channelBox.setSelectedId (fields.channel, juce::dontSendNotification);
}

void DeviceProfileOverlay::showDraftInEditors()
{
    kitNameEditor.setText (session.draft.fields.kitName, juce::dontSendNotification);
    for (int r = 0; r < numRows; ++r)
        showRowEditors (r);
}

const DeviceProfiles::InstrumentMapping* DeviceProfileOverlay::draftRow (int row) const
{
    // Null when the draft kit has no mapping for that row.
    const auto found = session.draft.draftKit.instruments.find (row);
    return found != session.draft.draftKit.instruments.end() ? &found->second : nullptr;
}

KitSoundCard* DeviceProfileOverlay::card (int index) const
{
    // Null for an index outside the current cards.
    return index >= 0 && index < (int) soundCards.size() ? soundCards[(size_t) index].get() : nullptr;
}

// --- Status ----------------------------------------------------------------------------------------

void DeviceProfileOverlay::showStatus (const juce::String& text, bool isError) { session.showStatus (text, isError); }
void DeviceProfileOverlay::clearStatus() { session.clearStatus(); }
void DeviceProfileOverlay::showError (const juce::String& text) { session.showStatus (text, true); }

// --- Opening, pages, closing ------------------------------------------------------------------------

void DeviceProfileOverlay::open()
{
    // Opening resets hover, previews, host MIDI activity and the instrument selection, then edits
    // the backend's active kit.
    clearHover();
    session.draft.clearPreviews();
    if (backend.clearPreviewNotes)
        backend.clearPreviewNotes();
    resetHostMidiActivity();
    session.selectedInstrument = 0;

    session.editKitById (backend.getActiveKitId());

    // The page is set to the editor first and switched to the library at the end, after the
    // browser has been refilled.
    setLibraryMode (false);
    setVisible (true);

    const auto store = DeviceProfiles::loadProfileStore();
    // The store's startup id goes to the browser, which maps an empty id to "gm_standard".
    browser.setStartupFavoriteId (store.readStartupProfileId());

    const auto loadedId = session.draft.loadedKit.id;
    // Browser state is set directly, without callbacks: the "All" tab, an empty search, and the
    // loaded kit as both selected and active.
    browser.category = 0;
    browser.searchBox.setText ({}, juce::dontSendNotification);
    browser.selectedKitId = loadedId;
    browser.activeKitId = loadedId;
    browser.updateCategoryToggles();
    // No notification and no first pick: the session is told of the kit by selectKit below.
    browser.rebuildKitList (false, false);
    browser.listViewport.setViewPosition (0, 0);
    browser.setVisible (true);

    session.selectKit (loadedId);
    setLibraryMode (true);

    // Only a showing search box can take the focus.
    if (browser.searchBox.isShowing())
        browser.searchBox.grabKeyboardFocus();
}

// A page change hides any tooltip and clears hover. Leaving the library resets host MIDI activity.
// Entering it also releases mouse notes, clears previews and cancels auditions.
void DeviceProfileOverlay::setLibraryMode (bool library)
{
    const bool wasLibrary = isLibraryPage();
    if (wasLibrary != library)
    {
        if (tooltipWindow != nullptr)
            tooltipWindow->hideTip();
        clearHover();
    }
    if (wasLibrary && ! library)
        resetHostMidiActivity();
    if (! wasLibrary && library)
    {
        keyboard.releaseMouseNote();
        resetHostMidiActivity();
        session.draft.clearPreviews();
        if (backend.clearPreviewNotes)
            backend.clearPreviewNotes();
        if (backend.cancelAuditions)
            backend.cancelAuditions();
    }

    libraryMode = library ? 1 : 0;

    closeButton.setButtonText (library ? "Close" : "Cancel");
    closeButton.setTooltip (library ? "Close MIDI Kits" : "Return to MIDI Kits without saving changes");

    // The library page shows the browser and its kit actions, while the editor page shows every
    // editing control. Each refresh sets both groups.
    for (auto* c : std::initializer_list<juce::Component*> { &browser, &newKitButton, &deleteButton, &loadButton, &editButton })
        c->setVisible (library);
    for (auto* c : std::initializer_list<juce::Component*> {
             &kitNameEditor, &keyboard, &octaveDownButton, &octaveUpButton, &soundSectionLabel, &addSoundRow, &undoButton, &redoButton,
             &soundList, &soundsHeader, &channelLabel, &capturePrompt, &instrumentsLabel, &editorHintLabel })
        c->setVisible (! library);
    for (auto& row : rows)
    {
        row.selectButton.setVisible (! library);
        row.noteCountLabel.setVisible (! library);
        row.auditionButton.setVisible (! library);
    }

    // Refreshes the controls after every page switch.
    updateControls();
}

void DeviceProfileOverlay::closeClicked()
{
    // Any running note capture is cancelled first, on either page.
    cancelNoteCapture (true);
    if (isLibraryPage())
    {
        setVisible (false);
        return;
    }

    // The discard step may finish after this overlay is destroyed, so the continuation checks the
    // SafePointer first.
    juce::Component::SafePointer<DeviceProfileOverlay> self (this);
    const auto loadedId = session.draft.loadedKit.id;
    session.confirmDiscardThen ([self, loadedId] {
        if (self == nullptr)
            return;
        // Reopening returns to the library, then reselects and reveals the kit that was being
        // edited.
        self->open();
        self->session.selectKit (loadedId);
        self->browser.scrollSelectedIntoView();
    });
}

void DeviceProfileOverlay::selectInstrument (int r)
{
    // A repeat or out-of-range row is ignored.
    if (r == session.selectedInstrument || r < 0 || r >= numRows)
        return;

    clearHover();
    keyboard.releaseMouseNote();
    commitSoundName (session.pendingRenameIndex);
    // The pending rename is committed and the current row's note validated before switching. If
    // the note fails validation, the selection stays where it is.
    if (! validateRowNote (session.selectedInstrument, true))
        return;

    endCaptureSilently();
    updateControls();
    // The rename was committed above, so no rename remains pending for the new row.
    session.pendingRenameIndex = -1;
    session.selectedInstrument = r;
    rebuildSoundCards();
    clearStatus();
    scrollToDefaultSound();
}

void DeviceProfileOverlay::endCaptureSilently() { session.endNoteCaptureSilently(); }

// --- Component overrides ----------------------------------------------------------------------------

void DeviceProfileOverlay::mouseMove (const juce::MouseEvent& e) { updateHoverFromMouse (e); }
void DeviceProfileOverlay::mouseEnter (const juce::MouseEvent& e) { updateHoverFromMouse (e); }

void DeviceProfileOverlay::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the select button whose chips were hovered drops the note, chip and card hover
    // together.
    if (hoveredChipRow >= 0 && e.eventComponent == &rows[(size_t) hoveredChipRow].selectButton)
    {
        hoveredNote = hoveredChipRow = hoveredCardIndex = -1;
        refreshNoteHighlights();
    }
    // Leaving the sound list or any of its cards recomputes hover from the pointer.
    if (e.eventComponent == &soundListContent || soundListContent.isParentOf (e.eventComponent))
        updateHoverFromMouse (e);
}

void DeviceProfileOverlay::visibilityChanged()
{
    // The keyboard is told of every show and hide.
    keyboard.followVisibility();

    if (isVisible())
    {
        // Notes that arrived while hidden never light a key; forgetting them now rather than at
        // the next poll keeps a note played right after opening.
        if (hiddenAtLastPoll)
        {
            hiddenAtLastPoll = false;
            resetHostMidiActivity();
        }
        if (tooltipWindow == nullptr)
        {
            // The tooltip window exists only while the overlay is visible. It shows tips only for
            // undo, redo and save, and only on the editor page.
            tooltipWindow = std::make_unique<KitTooltipWindow> (this);
            tooltipWindow->showsTipFor = [this] (juce::Component& c) {
                const bool showing = isVisible() && (isShowing() || (getPeer() != nullptr && ! getPeer()->isMinimised()));
                return showing && ! isLibraryPage() && (&c == &undoButton || &c == &redoButton || &c == &saveButton);
            };
        }
        return;
    }

    // Hiding stops everything that sounds or waits: hover, held notes, host activity, capture,
    // previews and auditions.
    tooltipWindow.reset();
    clearHover();
    keyboard.releaseMouseNote();
    resetHostMidiActivity();
    cancelNoteCapture (true);
    session.draft.clearPreviews();
    if (backend.clearPreviewNotes)
        backend.clearPreviewNotes();
    if (backend.cancelAuditions)
        backend.cancelAuditions();
}

bool DeviceProfileOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    // Ctrl+Z undoes and Ctrl+Shift+Z redoes, on the editor page only. Alt disables both.
    if (! isLibraryPage() && mods.isCtrlDown() && ! mods.isAltDown() && (code == 'Z' || code == 'z'))
    {
        session.applyKitHistory (mods.isShiftDown() ? 1 : -1);
        return true;
    }

    // Only a plain Escape counts; modified Escapes fall through as unhandled.
    if (code == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        escapeKeyPressed();
        return true;
    }
    return false;
}

// Escape first ends what runs (a note capture, a sound's rename); otherwise it is the page's
// Close (the library page hides) or Cancel (back to the library, after the discard question when
// there are edits), as Escape closes the window's other cards. The text fields report their
// Escape from the message queue, when the overlay may be hidden or under its question already.
void DeviceProfileOverlay::escapeKeyPressed()
{
    if (! isVisible() || isCurrentlyBlockedByAnotherModalComponent())
        return;

    if (isCapturing())
        cancelNoteCapture (true);
    else if (session.pendingRenameIndex >= 0)
        cancelSoundRename (session.pendingRenameIndex);
    else
        closeClicked();
}

// --- The refresh ---------------------------------------------------------------------------------

void DeviceProfileOverlay::updateControls()
{
    // Setting controls here can fire callbacks that call updateControls again. The guard makes
    // those nested calls return at once.
    if (updatingControls)
        return;
    const juce::ScopedValueSetter<bool> guard (updatingControls, true);

    // Every refresh records the draft in the history, merged with the last entry while
    // coalesceNextPush is set.
    session.pushHistory (coalesceNextPush);

    auto& draft = session.draft;
    const bool library = isLibraryPage();
    const bool capturing = isCapturing();
    const bool dirty = draft.isDirty();
    const int selected = session.selectedInstrument;

    undoButton.setEnabled (session.history.canUndo());
    redoButton.setEnabled (session.history.canRedo());
    undoButton.setTooltip (session.history.canUndo() ? "Undo (Ctrl+Z)" : "Nothing to undo");
    redoButton.setTooltip (session.history.canRedo() ? "Redo (Ctrl+Shift+Z)" : "Nothing to redo");

    const auto selectedKit = session.getSelectedKit();
    // Delete targets the selected kit on the library page and the loaded kit on the editor page.
    // It is enabled only for a user kit with an id.
    const auto target = library ? selectedKit : std::optional<DeviceProfiles::DeviceProfile> (draft.loadedKit);
    loadButton.setEnabled (selectedKit.has_value());
    editButton.setEnabled (selectedKit.has_value());
    loadButton.setTooltip ("Use the selected kit and return to the pattern grid");
    deleteButton.setEnabled (target.has_value() && target->id.isNotEmpty() && ! target->isFactory);

    soundsHeader.setText (instrumentTitle (selected) + " sounds", juce::dontSendNotification);
    channelLabel.setText (isDrumRow (selected) ? "Channel (all " + instrumentTitle (selected) + " sounds)"
                                               : juce::String ("Channel (all sounds)"),
                          juce::dontSendNotification);

    // The kit name is frozen while a note is being captured.
    kitNameEditor.setReadOnly (capturing);

    capturePrompt.setText (session.captureTargetSound < 0 ? "Play a key or MIDI pad to add a sound."
                                                          : "Play a key or MIDI pad to change this sound's note.",
                           juce::dontSendNotification);
    capturePrompt.setColour (juce::Label::textColourId, EditorPalette::teal);
    capturePrompt.setVisible (! library && capturing);

    editorHintLabel.setVisible (false);
    // Message priority: new kit, then included kit, then unsaved changes, then the default-variant
    // hint.
    editorHintLabel.setText (draft.newKit                    ? "Save creates this kit. Cancel discards your changes."
                                 : draft.loadedKit.isFactory ? "Save creates your own copy with these variants."
                                 : dirty                     ? "Unsaved changes. Save keeps your variants and default."
                                                             : "The selected variant is this kit's default.",
                             juce::dontSendNotification);

    saveButton.setVisible (! library);
    // Save needs unsaved changes and no capture in progress. Its tooltip gives the reason with the
    // same priority.
    saveButton.setEnabled (! capturing && dirty);
    saveButton.setTooltip (capturing                       ? "Finish recording first"
                               : ! dirty                   ? "No changes to save"
                               : draft.newKit              ? "Save new kit"
                               : draft.loadedKit.isFactory ? "Save as new kit"
                                                           : "Save kit");

    soundSectionLabel.setText (isDrumRow (selected) ? "SHARED SOUNDS" : "SOUNDS", juce::dontSendNotification);

    // The selected row's channel is limited to 1..16, so an empty box (id 0) counts as 1. On a
    // change, every held note is released first; allNotesOff(0) covers all channels.
    const int channel = juce::jlimit (1, 16, juce::jmax (1, rows[(size_t) selected].channelBox.getSelectedId()));
    if (channel != keyboardChannel)
    {
        keyboard.releaseMouseNote();
        keyboardState.allNotesOff (0);
        keyboardChannel = channel;
        keyboard.setMidiChannel (channel);
    }

    // Each of the 128 notes gets a bitmask of the rows using it: row 0 sets 1, row 1 sets 2, and
    // both drum rows set 4. Notes outside the keyboard's range are skipped.
    AuditionKeyboard::RowMarks rowMarks {};
    std::array<juce::String, numRows> rowNames;
    int defaultNote = -1;
    for (int r = 0; r < numRows; ++r)
    {
        auto& row = rows[(size_t) r];
        // The per-row name and note editors are hidden on every refresh, but they still hold the
        // text the tooltips below read.
        row.nameEditor.setVisible (false);
        row.noteEditor.setVisible (false);
        row.channelBox.setVisible (! library && r == selected);
        row.channelBox.setEnabled (! capturing);
        row.nameEditor.setReadOnly (capturing);
        row.nameEditor.setTooltip (isDrumRow (r) ? "Rename this shared sound for both drum tracks, then click Save"
                                                 : "Name this variant, then click Save");
        row.noteEditor.setTooltip ("MIDI " + row.noteEditor.getText() + ": selected sound");

        row.selectButton.setVisible (! library);
        row.selectButton.setButtonText (instrumentTitle (r));
        row.selectButton.setColour (juce::TextButton::textColourOffId, kitRowColour (r));
        row.selectButton.setToggleState (r == selected, juce::dontSendNotification);
        refreshRowHeader (r);

        const auto title = instrumentTitle (r);
        row.auditionButton.setVisible (! library);
        row.auditionButton.setEnabled (! library && ! capturing && backend.auditionNote != nullptr);
        row.auditionButton.setTitle ("Audition " + title);
        row.auditionButton.setTooltip ("Audition " + title + " (MIDI " + row.noteEditor.getText() + ", channel "
                                       + juce::String (row.channelBox.getSelectedId()) + ")");

        rowNames[(size_t) r] = keyboardRowName (r);
        const int bit = isDrumRow (r) ? 2 : r;
        for (const int note : row.chipNotes)
            if (note >= 0 && note < AuditionKeyboard::numNotes)
                rowMarks[(size_t) note] |= (uint8_t) (1 << bit);
        if (r == selected)
            defaultNote = row.currentNote;
    }
    keyboard.setRowMarks (rowMarks);
    keyboard.setRowNames (rowNames);
    keyboard.setDefaultNote (defaultNote);

    // Lists each marked note with its rows' names. For example, marks 1|4 on note 36 give "MIDI
    // 36: <row 0 name>, <row 2 name>". Drum rows share bit 2, so only row 2's name stands for
    // them.
    juce::StringArray entries;
    for (int note = 0; note < 128; ++note)
    {
        const auto marks = rowMarks[(size_t) note];
        if (marks == 0)
            continue;
        juce::StringArray names;
        for (int bit = 0; bit < numRows; ++bit)
            if ((marks & (1 << bit)) != 0)
                names.add (rowNames[(size_t) bit]);
        entries.add ("MIDI " + juce::String (note) + ": " + names.joinIntoString (", "));
    }
    hostActivity.setDescriptionBase ("Explore MIDI notes. " + entries.joinIntoString ("; ")
                                     + ". Default MIDI note: " + juce::String (defaultNote) + ".");
    refreshSoundCards();

    // Layout runs after every visibility change above, then highlights and repaint follow.
    resized();
    refreshNoteHighlights();
    repaint();
}
