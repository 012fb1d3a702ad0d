#pragma once

#include "kit/ui/FocusFollowingViewport.h"
#include "kit_editor/AuditionKeyboard.h"
#include "kit_editor/KitActionButton.h"
#include "kit_editor/DeviceProfileBrowser.h"
#include "kit_editor/HostMidiActivityView.h"
#include "kit_editor/KitEditorBackend.h"
#include "kit_editor/KitEditorSession.h"
#include "kit_editor/KitEditorWidgets.h"
#include "kit_editor/KitSoundCard.h"

#include <array>
#include <memory>
#include <vector>

// The "MIDI Kits" overlay of the plug-in window: a dark backdrop over the whole canvas with a
// centred panel 800 px wide. Its library page (420 px high) holds the kit browser and the kit
// actions; its editor page (506 px high) edits one kit: its name, and per instrument row the
// sounds (note and name), the default sound and the channel, with undo and redo, an audition
// keyboard and recording a sound's note from a key or pad.
//
// It reaches the engine only through the backend record, which it owns. The whole-kit state and
// actions (draft, history, save, delete, load, favourite) live in its KitEditorSession; the overlay
// is the page that shows them. Message thread only; the window calls poll every 33 ms.
//
// Files: the frame, keys and refresh here; layout and painting in DeviceProfileOverlayLayout.cpp;
// sound cards, note chips and the row edits in DeviceProfileOverlaySounds.cpp; note capture in
// DeviceProfileOverlayCapture.cpp; the keyboard's side, hover and host activity in
// DeviceProfileOverlayActivity.cpp.
class DeviceProfileOverlay : public juce::Component
{
public:
    using Backend = KitEditorBackend;
    using AddSoundRow = KitAddSoundRow;
    using IconButton = KitIconButton;
    using SoundNameLabel = KitSoundNameLabel;
    using NoteChip = KitNoteChip;
    using SoundCard = KitSoundCard;
    using SoundSelectButton = KitSoundSelectButton;
    using DraftNameEditor = KitDraftNameEditor;
    using KitTooltipWindow = ::KitTooltipWindow;
    using AuditionKeyboard = ::AuditionKeyboard;

    static constexpr int panelWidth = 800;
    static constexpr int libraryPanelHeight = 420;
    static constexpr int editorPanelHeight = 506;
    static constexpr int numRows = Dravo::numInstrumentRows;

    explicit DeviceProfileOverlay (Backend backend);
    ~DeviceProfileOverlay() override;

    // --- Frame --------------------------------------------------------------------------------
    // The kit button's action: loads the active kit into the editor state and shows the library
    // page. The caller sets the bounds, shows the overlay and gives it the focus.
    void open();
    void setLibraryMode (bool library);
    bool isLibraryPage() const { return libraryMode != 0; }
    // "Close" on the library page hides; "Cancel" on the editor page asks before discarding.
    void closeClicked();
    // Escape from anywhere in the overlay: ends a capture or a sound's rename, else Close or Cancel.
    void escapeKeyPressed();
    void selectInstrument (int row);
    // Every change ends here: enablement, texts, tooltips, the keyboard's marks, the history.
    void updateControls();
    // The overlay's own status line; red for an error, else teal.
    void showStatus (const juce::String& text, bool isError);

    // Called after a kit was saved, activated or deleted.
    std::function<void()> onKitChanged;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // --- Sounds of a row ----------------------------------------------------------------------
    bool validateRowNote (int row, bool showMessage);
    void refreshRowEditors (int row);
    void previewRow (int row);
    void applySelectedRow (bool audition);
    void auditionRow (int row);
    void refreshRowHeader (int row);
    void rebuildSoundCards();
    void beginSoundRename (int index);
    void makeDefaultSound (int index);
    void auditionSound (int index);
    void removeSound (int index);
    void commitSoundName (int index);
    void finishSoundRename (int index, bool refocus);
    // Escape in a rename: the name goes back to what it was when the rename began.
    void cancelSoundRename (int index);
    void scrollToSound (int index);
    void scrollToDefaultSound();
    juce::String instrumentTitle (int row) const;
    juce::String rowDisplayName (int row) const;
    juce::String keyboardRowName (int row) const;

    // --- Note capture -------------------------------------------------------------------------
    void startCaptureForSound (int index);
    void startCaptureForNewSound();
    void applyCapturedNote (int note);
    void cancelNoteCapture (bool announce);
    void refreshSoundCards();
    bool isCapturing() const { return session.captureInstrument >= 0; }

    // --- Keyboard, hover and host activity ---------------------------------------------------
    // What the audition keyboard's three callbacks do.
    void keyboardKeyPressed (int note);
    void keyboardKeyHovered (int note);
    void keyboardKeyReleased();
    void setKeyboardBaseNote (int note);
    void refreshNoteHighlights();
    void updateHoverFromMouse (const juce::MouseEvent&);
    void resetHostMidiActivity();
    // The window's 33 ms tick, first of its steps.
    void poll();

    // One instrument row's controls: the tab with its note count and chips, the audition button,
    // the channel box and the hidden edit buffers of the default sound.
    struct InstrumentRowControls
    {
        juce::Label noteCountLabel;
        NoteChip overflowChip;
        std::array<std::unique_ptr<NoteChip>, 128> noteChips;
        std::vector<int> chipNotes;
        int currentNote = -1;
        juce::TextEditor nameEditor;
        juce::TextEditor noteEditor;
        juce::ComboBox channelBox;
        SoundSelectButton selectButton;
        juce::TextButton auditionButton;
    };

    Backend backend;
    DeviceProfileBrowser browser;
    KitEditorSession session;

    int libraryMode = 0;
    juce::Label titleLabel, channelLabel, editorHintLabel, statusLabel, soundsHeader, capturePrompt, instrumentsLabel;
    DraftNameEditor kitNameEditor;
    juce::Label soundSectionLabel;
    AddSoundRow addSoundRow;
    juce::Component soundListContent;
    zavrok::FocusFollowingViewport soundList; // the control with the keys stays in view while keys press it
    IconButton undoButton { IconButton::undo }, redoButton { IconButton::redo };
    std::vector<std::unique_ptr<SoundCard>> soundCards;

    juce::MidiKeyboardState keyboardState;
    AuditionKeyboard keyboard { keyboardState };
    // The notes arriving at the plug-in's MIDI input, shown on the keyboard, and its description.
    HostMidiActivityView hostActivity { keyboard };
    int keyboardChannel = 1;

    std::array<InstrumentRowControls, numRows> rows;
    KitActionButton newKitButton, deleteButton, closeButton, loadButton, editButton, saveButton;
    juce::TextButton octaveDownButton, octaveUpButton;
    juce::Rectangle<int> nameBoxArea, soundsPanelArea, instrumentsPanelArea;
    std::array<juce::Rectangle<int>, numRows> rowAreas;

    int hoveredNote = -1, hoveredChipRow = -1, hoveredCardIndex = -1;
    int keyboardBaseNote = 36;
    bool coalesceNextPush = false;
    juce::String soundNameBeforeRename;
    bool updatingControls = false;
    // The overlay (or the window) was hidden at the last tick: its clean-up is done.
    bool hiddenAtLastPoll = false;

    // Only while the overlay is visible: a tooltip window polls the pointer several times a
    // second from the moment it is built.
    std::unique_ptr<KitTooltipWindow> tooltipWindow;

private:
    KitEditorView makeView();
    void addInfoLabel (juce::Component& parent, juce::Label& label, const juce::String& text);
    void addActionButton (juce::Component& parent, juce::Button& button, const juce::String& text, const juce::String& componentId);
    void buildRow (int row);
    void showDraftInEditors();
    void showRowEditors (int row);
    void clearHover();
    void clearStatus();
    void showError (const juce::String& text);
    void endCaptureSilently();
    void layoutInstrumentTab (int row);
    void layoutSoundCards();
    int panelHeight() const;
    KitSoundCard* card (int index) const;
    const DeviceProfiles::InstrumentMapping* draftRow (int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceProfileOverlay)
};
