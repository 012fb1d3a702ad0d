#pragma once

#include "kit_editor/KitDraft.h"
#include "kit_editor/KitEditHistory.h"
#include "kit_editor/KitEditorBackend.h"

#include <optional>
#include <vector>

// What the kit editor's page does for the session: the overlay fills these once. Every member may
// be empty; the session then skips that step (tests drive the session without a page).
struct KitEditorView
{
    std::function<bool()> isLibraryPage;
    std::function<void (bool library)> setLibraryMode;
    std::function<void()> hide;
    // Back to the library page with the active kit loaded (the overlay's open).
    std::function<void()> reopen;
    // Ends a running note capture with its announcement; when empty the session ends it silently.
    std::function<void()> cancelNoteCapture;
    std::function<void()> commitPendingRename;
    // The one refresh after every change: enablement, texts, tooltips; ends with pushHistory.
    std::function<void()> updateControls;
    // The draft or the buffers changed as a whole (load, undo, redo): rebuild what shows them.
    std::function<void()> showDraft;
    // Forgets the hovered note, chip row and card and lets go of a key held with the mouse.
    std::function<void()> resetHover;
    std::function<void (int soundIndex)> scrollToSound;
    std::function<void()> focusKitName;
    // The browser.
    std::function<void (const std::vector<DeviceProfiles::DeviceProfile>& kits, const juce::String& selectedId)> setBrowserKits;
    std::function<void (const juce::String& id)> setBrowserSelectedKitId;
    std::function<juce::String()> getBrowserSelectedKitId;
    std::function<void()> scrollBrowserSelectionIntoView;
    std::function<void (const juce::String& id)> setStartupFavouriteMark;
};

// How the overlay plugs in: it owns the backend record, this session (built on that record and a
// KitEditorView of its own methods, with attachBrowserToView for the browser) and the browser
// (connectBrowserToSession). Its updateControls calls pushHistory (coalesce while a text-change
// callback runs) and reads draft.fields, draft.isDirty() and history for the enablements; its
// text fields and channel boxes write draft.fields; its buttons call the actions below.
//
// The kit editor's state and whole-kit actions: the kit list and the browser's selection, the
// draft with its history, undo and redo, opening, loading, a new kit, save and overwrite, delete,
// the kit entry menu's choices and the startup favourite. Reaches the engine only through the
// backend record; its questions are asynchronous and their answers do nothing once the session is
// gone, and re-check what they asked about. Message thread.
class KitEditorSession
{
public:
    KitEditorSession (KitEditorBackend& backend, KitEditorView view);
    ~KitEditorSession();

    // --- Status line ---------------------------------------------------------------------------
    void showStatus (const juce::String& text, bool isError);
    void clearStatus() { showStatus ({}, false); }
    juce::String statusText;
    bool statusIsError = false;
    std::function<void (const juce::String& text, bool isError)> onStatus;
    // Called after a kit was saved, activated or deleted.
    std::function<void()> onKitChanged;

    // --- Draft and history --------------------------------------------------------------------
    void beginEditing (const DeviceProfiles::DeviceProfile& kit);
    // Records the buffers and draft as they are now (coalesce: from a run of typing).
    void pushHistory (bool coalesce = false);
    // -1 undo, +1 redo; nothing on the library page.
    void applyKitHistory (int direction);

    // --- Kits ------------------------------------------------------------------------------------
    void reloadKitList();
    // By value: the id often comes from the browser, which this call rebuilds.
    void selectKit (juce::String id);
    std::optional<DeviceProfiles::DeviceProfile> getSelectedKit() const;
    void editKitById (const juce::String& id);
    void confirmDiscardThen (std::function<void()> continuation);
    void openKit (const juce::String& id, bool forEditing);
    void newKitClicked();
    void saveClicked();
    void requestDeleteKit();
    // The kit entry menu: 1 Load, 2 Edit, 3 Delete (Delete enabled only for the user's kits).
    juce::PopupMenu buildKitMenu (const juce::String& id);
    void kitMenuChosen (const juce::String& id, int item);
    // The browser's star: an empty id clears the favourite.
    void changeStartupFavourite (const juce::String& id);

    // Ends a running capture without announcement (the capture part owns the rest of it).
    void endNoteCaptureSilently();

    KitDraft draft;
    KitEditHistory history;
    std::vector<DeviceProfiles::DeviceProfile> kitList;
    std::optional<DeviceProfiles::DeviceProfile> selectedKitCache;
    int selectedInstrument = 0;
    int pendingRenameIndex = -1;
    uint64_t captureToken = 0;
    int captureInstrument = -1;
    int captureTargetSound = -1;

private:
    void performSave (DeviceProfiles::DeviceProfile kit, bool saveAsNew, const juce::String& expectedRevision);
    void deleteConfirmed (const DeviceProfiles::DeviceProfile& target, const juce::String& revision);
    void ask (juce::MessageBoxOptions options, std::function<void()> onConfirm);
    void cancelNoteCapture();
    void updateControls();
    bool isLibraryPage() const;
    void setLibraryMode (bool library);
    void scrollToDefaultSound();
    juce::String browserSelectedId() const;
    void setBrowserSelectedId (const juce::String& id);

    KitEditorBackend& backend;
    KitEditorView view;
    juce::String browserSelection; // the selection when no browser is attached

    JUCE_DECLARE_WEAK_REFERENCEABLE (KitEditorSession)
    JUCE_DECLARE_NON_COPYABLE (KitEditorSession)
};
