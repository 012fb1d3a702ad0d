/*
 * Runs the kit editor page's actions over a KitDraft, a KitEditHistory and the backend functions:
 * browsing and selecting kits, loading or editing one, starting a new kit, saving, deleting, and
 * undo and redo. Actions that could lose edits go through confirmDiscardThen. Questions go through
 * ask, whose callback runs only while the session still exists. beginEditing is the one path that
 * loads a kit into the draft and starts the history over. Saves and deletes pass the revision
 * recorded when the kit was read, and the backend reports through changedElsewhere when the kit
 * changed elsewhere. View hooks may be empty; then the session keeps its own selection state.
 */
#include "kit_editor/KitEditorSession.h"

#include "kit_editor/StartupFavourite.h"

using DeviceProfiles::DeviceProfile;

namespace
{
// The note given to an empty row of a new kit.
constexpr int fallbackNote = 60;

const DeviceProfile* findKit (const std::vector<DeviceProfile>& kits, const juce::String& id)
{
    for (const auto& kit : kits)
        if (kit.id == id)
            return &kit;
    return nullptr;
}

// Order matters: the lists count as changed when any position differs in id, factory flag or
// revision.
bool listChanged (const std::vector<DeviceProfile>& before, const std::vector<DeviceProfile>& after)
{
    if (before.size() != after.size())
        return true;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i].id != after[i].id || before[i].isFactory != after[i].isFactory
            || before[i].computeRevision() != after[i].computeRevision())
            return true;
    return false;
}

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

juce::MessageBoxOptions question (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& confirm, const juce::String& cancel)
{
    return juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withButton (confirm).withButton (cancel);
}
} // namespace

KitEditorSession::KitEditorSession (KitEditorBackend& b, KitEditorView v) : backend (b), view (std::move (v))
{
    installDefaultMessageBox (backend);
    draft.markSaved(); // nothing loaded yet, nothing to discard
    draft.sendPreview = [this] (int row, int note, int channel) {
        if (backend.setPreviewNote)
            backend.setPreviewNote (row, note, channel);
    };
}

// Ends any note capture, so that the backend is not left holding a token for a session that no
// longer exists.
KitEditorSession::~KitEditorSession() { endNoteCaptureSilently(); }

// --- Small helpers ---------------------------------------------------------------------------

void KitEditorSession::showStatus (const juce::String& text, bool isError)
{
    statusText = text;
    statusIsError = isError;
    // Calls a copy, so a listener that replaces onStatus does not destroy the function that is
    // running.
    if (auto listener = onStatus)
        listener (text, isError);
    updateControls();
}

void KitEditorSession::updateControls()
{
    // Without a view hook, updating the controls records a non-coalescing history entry instead.
    if (view.updateControls)
        view.updateControls();
    else
        pushHistory();
}

bool KitEditorSession::isLibraryPage() const { return view.isLibraryPage ? view.isLibraryPage() : false; }

void KitEditorSession::setLibraryMode (bool library)
{
    if (view.setLibraryMode)
        view.setLibraryMode (library);
    else
        updateControls();
}

juce::String KitEditorSession::browserSelectedId() const
{
    return view.getBrowserSelectedKitId ? view.getBrowserSelectedKitId() : browserSelection;
}

void KitEditorSession::setBrowserSelectedId (const juce::String& id)
{
    // Keeps only ids found in the current kit list; the view hook still receives the id as given.
    browserSelection = findKit (kitList, id) != nullptr ? id : juce::String();
    if (view.setBrowserSelectedKitId)
        view.setBrowserSelectedKitId (id);
}

void KitEditorSession::scrollToDefaultSound()
{
    const auto row = draft.draftKit.instruments.find (selectedInstrument);
    if (row != draft.draftKit.instruments.end() && view.scrollToSound)
        view.scrollToSound (row->second.defaultIndex);
}

void KitEditorSession::endNoteCaptureSilently()
{
    // The backend is called only for an active capture that has a token; the fields are reset in
    // every case.
    if (captureInstrument >= 0 && captureToken != 0 && backend.endNoteCapture)
        backend.endNoteCapture (captureToken);
    captureInstrument = -1;
    captureTargetSound = -1;
    captureToken = 0;
}

void KitEditorSession::cancelNoteCapture()
{
    if (view.cancelNoteCapture)
        view.cancelNoteCapture();
    else
        endNoteCaptureSilently();
}

void KitEditorSession::ask (juce::MessageBoxOptions options, std::function<void()> onConfirm)
{
    // The answer may come after the overlay (and this session) are gone.
    juce::WeakReference<KitEditorSession> alive (this);
    // Only result 1, the first button, confirms.
    backend.showMessageBox (std::move (options), [alive, onConfirm = std::move (onConfirm)] (int result) {
        if (result == 1 && alive != nullptr && onConfirm)
            onConfirm();
    });
}

// --- Draft and history -----------------------------------------------------------------------

void KitEditorSession::beginEditing (const DeviceProfile& kit)
{
    // The suspension covers the whole load, so the updateControls calls that may push history add
    // no entries before reset.
    const ScopedHistorySuspension suspension (history);

    endNoteCaptureSilently();
    updateControls();

    pendingRenameIndex = -1;
    // Clears the previous draft's previews in the backend; draft.load clears only the draft's own
    // flags.
    if (backend.clearPreviewNotes)
        backend.clearPreviewNotes();
    draft.load (kit, backend.getActiveKitId());

    if (view.showDraft)
        view.showDraft();

    // The loaded state becomes the only entry, so the first undo has nothing to return to.
    history.reset (draft.takeSnapshot());
    clearStatus();
    scrollToDefaultSound();
}

void KitEditorSession::pushHistory (bool coalesce) { history.push (draft.takeSnapshot(), coalesce); }

void KitEditorSession::applyKitHistory (int direction)
{
    if (isLibraryPage() || history.isEmpty())
        return;

    // The pending rename and the current buffers become an entry before the suspension. Undo then
    // returns to the state before them. Example: cursor on A with typing not yet pushed: the push
    // adds B, and step -1 lands on A.
    if (view.commitPendingRename)
        view.commitPendingRename();
    pushHistory();

    const ScopedHistorySuspension suspension (history);
    // Also when there is no entry to move to.
    if (view.resetHover)
        view.resetHover();
    endNoteCaptureSilently();
    updateControls();
    if (backend.cancelAuditions)
        backend.cancelAuditions();
    pendingRenameIndex = -1;
    // The next typing after undo or redo starts a new entry instead of replacing the restored one.
    history.endCoalescing();

    const auto* entry = history.step (direction);
    // With no entry that way, the draft stays as it was and only the controls are updated.
    if (entry == nullptr)
    {
        updateControls();
        return;
    }

    draft.restore (*entry);
    // The backend's previews are replaced by the restored set: all are cleared, then each active
    // row is sent again.
    if (backend.clearPreviewNotes)
        backend.clearPreviewNotes();
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        if (draft.previews.active[(size_t) row] && backend.setPreviewNote)
            backend.setPreviewNote (row, draft.previews.note[(size_t) row], draft.previews.channel[(size_t) row]);

    if (view.showDraft)
        view.showDraft();
    showStatus (direction < 0 ? "Kit edit undone." : "Kit edit redone.", false);
    scrollToDefaultSound();
}

// --- Kit list and selection --------------------------------------------------------------------

void KitEditorSession::reloadKitList()
{
    kitList = backend.listKits();
    if (view.setBrowserKits)
        view.setBrowserKits (kitList, selectedKitCache.has_value() ? selectedKitCache->id : juce::String());
}

void KitEditorSession::selectKit (juce::String id)
{
    // The list is fetched fresh; the browser gets the new list only when listChanged reports a
    // difference.
    auto fetched = backend.listKits();
    const bool changed = listChanged (kitList, fetched);
    kitList = std::move (fetched);
    if (changed && view.setBrowserKits)
        view.setBrowserKits (kitList, id);

    if (const auto* kit = findKit (kitList, id))
        selectedKitCache = *kit;
    else
        selectedKitCache.reset();

    setBrowserSelectedId (selectedKitCache.has_value() ? selectedKitCache->id : juce::String());
    // Hidden by the search or the collection: not selected.
    if (browserSelectedId().isEmpty())
        selectedKitCache.reset();

    clearStatus();
}

std::optional<DeviceProfile> KitEditorSession::getSelectedKit() const
{
    // The cached kit counts only while the browser still shows the same id selected.
    if (selectedKitCache.has_value() && selectedKitCache->id == browserSelectedId())
        return selectedKitCache;
    return std::nullopt;
}

void KitEditorSession::editKitById (const juce::String& id)
{
    endNoteCaptureSilently();
    updateControls();
    reloadKitList();

    // Edits a copy taken from the freshly read list; an id that is gone leaves the draft as it is.
    if (const auto* kit = findKit (kitList, id))
        beginEditing (DeviceProfile (*kit));
    else
        showStatus ("This kit no longer exists. Your edits are still visible.", true);
}

// --- Opening, loading, a new kit -------------------------------------------------------------

void KitEditorSession::confirmDiscardThen (std::function<void()> continuation)
{
    if (view.commitPendingRename)
        view.commitPendingRename();

    // Compares signatures only, so a new kit with no edits since it was created is dropped without
    // asking.
    if (! draft.hasUnsavedEdits())
    {
        if (continuation)
            continuation();
        return;
    }

    ask (question (juce::MessageBoxIconType::QuestionIcon, "Unsaved kit changes",
                   "Discard your changes to " + quoted (draft.editedName()) + "?", "Discard Changes", "Keep Editing"),
         std::move (continuation));
}

void KitEditorSession::openKit (const juce::String& id, bool forEditing)
{
    cancelNoteCapture();

    // Editing the kit that is already loaded and active, with an unchanged revision, just shows
    // the editor and keeps the draft and its edits.
    if (forEditing && id == draft.loadedKit.id && id == backend.getActiveKitId())
        if (const auto selected = getSelectedKit(); selected.has_value() && selected->computeRevision() == draft.loadedRevision)
        {
            setLibraryMode (false);
            return;
        }

    confirmDiscardThen ([this, id, forEditing] {
        if (! forEditing)
        {
            if (! backend.activateKit)
            {
                showStatus ("Could not activate the kit.", true);
                return;
            }
            if (const auto result = backend.activateKit (id); result.failed())
            {
                showStatus (result.getErrorMessage(), true);
                return;
            }
        }

        selectedInstrument = 0;
        editKitById (id);

        if (forEditing)
        {
            setLibraryMode (false);
            return;
        }
        // After a load, the page hides and onKitChanged is notified.
        if (view.hide)
            view.hide();
        if (auto changed = onKitChanged)
            changed();
    });
}

void KitEditorSession::newKitClicked()
{
    cancelNoteCapture();

    // The base kit is copied before the question, so a later change of selection does not affect
    // it.
    auto selected = isLibraryPage() ? getSelectedKit() : std::nullopt;
    auto kit = selected.has_value() ? *selected : draft.loadedKit;

    confirmDiscardThen ([this, kit]() mutable {
        kit.name = "New kit";
        for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        {
            auto& mapping = kit.instruments[row];
            if (mapping.variants.empty())
                mapping.variants.push_back ({ fallbackNote, {}, true });
            // The default index is clamped into the list, and the default sound is named after its
            // row.
            mapping.defaultIndex = juce::jlimit (0, (int) mapping.variants.size() - 1, mapping.defaultIndex);
            mapping.variants[(size_t) mapping.defaultIndex].label = Dravo::instrumentDisplayNames.at (row);
        }

        selectedInstrument = 0;
        beginEditing (kit);
        // Set after beginEditing, because load clears it; isDirty is then true even though the
        // signature matches the saved one.
        draft.newKit = true;
        setLibraryMode (false);
        if (view.focusKitName)
            view.focusKitName();
    });
}

// --- Saving ------------------------------------------------------------------------------------

void KitEditorSession::saveClicked()
{
    // Computed first: a new kit or a factory kit is always saved as a new kit.
    const bool saveAsNew = draft.newKit || draft.loadedKit.isFactory;

    cancelNoteCapture();
    if (view.commitPendingRename)
        view.commitPendingRename();

    // A kit that is neither new nor edited has nothing to save.
    if (! draft.newKit && ! draft.hasUnsavedEdits())
        return;

    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        // Rows are committed in order, and the first failure selects its row and reports. Rows
        // before it remain committed in the draft.
        const auto check = draft.commitRow (row);
        if (check == KitDraft::RowCheck::committed)
            continue;

        selectedInstrument = row;
        if (view.showDraft)
            view.showDraft();
        setLibraryMode (false);
        const auto noteText = draft.fields.rows[(size_t) row].note.trim();
        showStatus (check == KitDraft::RowCheck::noteTaken
                        ? "MIDI " + noteText + " is already available. Choose it below."
                        : "This sound needs a MIDI note from 0 to 127. Choose another sound or add it again.",
                    true);
        return;
    }

    int failedRow = -1;
    // buildKitToSave reads the buffers again and puts display names on blank default sounds.
    auto kit = draft.buildKitToSave (failedRow);
    if (! kit.has_value())
    {
        selectedInstrument = failedRow;
        setLibraryMode (false);
        showStatus ("Row " + juce::String (failedRow + 1) + ": choose a sound with a MIDI note from 0 to 127.", true);
        return;
    }

    const auto expectedRevision = draft.loadedRevision;
    // Saving as new skips the overwrite question.
    if (saveAsNew)
    {
        performSave (*kit, true, expectedRevision);
        return;
    }

    ask (question (juce::MessageBoxIconType::QuestionIcon, "Overwrite kit?",
                   "Save changes to " + quoted (draft.loadedKit.name) + "? This will overwrite the existing kit.", "Save", "Cancel"),
         [this, kit = *kit, expectedRevision] {
             // The loaded kit may have been replaced while the question was open.
             if (draft.loadedKit.id == kit.id && draft.loadedRevision == expectedRevision)
                 performSave (kit, false, expectedRevision);
             else
                 showStatus ("The kit changed while Save was open. Your edits are still here.", true);
         });
}

void KitEditorSession::performSave (DeviceProfile kit, bool saveAsNew, const juce::String& expectedRevision)
{
    bool changedElsewhere = false;
    // A refusal with changedElsewhere set gets a message that keeps the edits in view; any other
    // failure shows the backend's message.
    if (const auto result = backend.saveKit (kit, saveAsNew, expectedRevision, changedElsewhere); result.failed())
    {
        showStatus (changedElsewhere ? "The kit changed elsewhere. Your edits are still here." : result.getErrorMessage(), true);
        return;
    }

    // The kit as the folder now holds it, so that the next save or delete checks the revision of
    // the stored file.
    reloadKitList();
    const auto* stored = findKit (kitList, kit.id);
    // saveKit may give a new kit its final id, so the lookup uses kit.id after the call; the saved
    // kit itself is used when the list lacks it.
    beginEditing (stored != nullptr ? DeviceProfile (*stored) : kit);
    if (auto changed = onKitChanged)
        changed();
    if (view.reopen)
        view.reopen();
    // Runs after the list reload, so the saved kit is found and selected in the browser.
    selectKit (kit.id);
    if (view.scrollBrowserSelectionIntoView)
        view.scrollBrowserSelectionIntoView();
    showStatus ((saveAsNew ? "Created and activated: " : "Saved: ") + kit.name, false);
}

// --- Deleting ------------------------------------------------------------------------------------

void KitEditorSession::requestDeleteKit()
{
    // The target is the library selection on the library page, or else the loaded kit when it has
    // an id.
    std::optional<DeviceProfile> target;
    if (isLibraryPage())
        target = getSelectedKit();
    else if (draft.loadedKit.id.isNotEmpty())
        target = draft.loadedKit;

    // Factory kits are never deleted.
    if (! target.has_value() || target->isFactory)
        return;

    cancelNoteCapture();
    // The kits come from the files as stored, so this is the revision the delete checks.
    const auto revision = target->computeRevision();
    // The warning adds a line only when the target is the kit being edited and the draft has
    // unsaved edits.
    const auto extra
        = target->id == draft.loadedKit.id && draft.hasUnsavedEdits() ? "\nUnsaved edits to this kit will also be discarded." : "";

    ask (question (juce::MessageBoxIconType::WarningIcon, "Delete kit?",
                   "Delete " + quoted (target->name) + "? This cannot be undone." + extra, "Delete", "Cancel"),
         [this, kit = *target, revision] { deleteConfirmed (kit, revision); });
}

void KitEditorSession::deleteConfirmed (const DeviceProfile& target, const juce::String& revision)
{
    bool changedElsewhere = false;
    if (const auto result = backend.deleteKit (target.id, revision, changedElsewhere); result.failed())
    {
        showStatus (result.getErrorMessage(), true);
        return;
    }

    selectedKitCache.reset();
    // Deleting the loaded kit loads the active kit in its place; otherwise only the list is read
    // again.
    if (target.id != draft.loadedKit.id)
        reloadKitList();
    else
        editKitById (backend.getActiveKitId());

    setBrowserSelectedId ({});
    showStatus ("Kit deleted.", false);
    if (auto changed = onKitChanged)
        changed();
}

// --- The kit entry menu and the startup favourite ------------------------------------------

juce::PopupMenu KitEditorSession::buildKitMenu (const juce::String& id)
{
    // Selects the kit first, so the menu reflects the list as stored now. Item ids 1 to 3 match
    // kitMenuChosen, and Delete is disabled for factory kits.
    selectKit (id);
    juce::PopupMenu menu;
    const auto selected = getSelectedKit();
    if (! selected.has_value())
        return menu;

    menu.addItem (1, "Load");
    menu.addItem (2, "Edit");
    menu.addItem (3, "Delete", ! selected->isFactory);
    return menu;
}

void KitEditorSession::kitMenuChosen (const juce::String& id, int item)
{
    // Item 0 means no choice was made; menu choices act only on the library page.
    if (item == 0 || ! isLibraryPage())
        return;

    selectKit (id);
    if (! getSelectedKit().has_value())
        return;

    if (item == 1)
        openKit (id, false);
    else if (item == 2)
        openKit (id, true);
    else if (item == 3)
        requestDeleteKit();
}

void KitEditorSession::changeStartupFavourite (const juce::String& id)
{
    const auto outcome = saveStartupFavourite (id);
    if (outcome.result.failed())
    {
        showStatus (outcome.result.getErrorMessage(), true);
        return;
    }

    if (view.setStartupFavouriteMark)
        view.setStartupFavouriteMark (outcome.storedId);
    showStatus (id.isNotEmpty() ? "Startup favorite saved for new Dravo instances." : "New instances will use General MIDI.", false);
}
