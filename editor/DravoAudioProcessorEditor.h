#pragma once

#include "editor/EditorIcons.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/EditorWidgets.h"
#include "views/PatternBrowserFlows.h"
#include "views/PatternChoice.h"
#include "views/PresetSelectOverlay.h"
#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternData.h"
#include "engine/processor/HostMoveWindow.h"
#include "engine/song/SongModel.h"
#include "kit/dialogs/HelpDialog.h"
#include "kit/dialogs/SupportDialog.h"
#include "kit/dialogs/WelcomeDialog.h"
#include "kit/midi_files/MidiFileSaveController.h"
#include "kit/ui/EditorScaling.h"
#include "kit/ui/PopupMenuPlacement.h"
#include "kit_editor/DeviceProfileOverlay.h"
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"
#include "views/DrumGridComponent.h"
#include "views/InstrumentRowComponent.h"
#include "views/ProjectDirtyOverlay.h"
#include "views/ProjectLibraryOverlay.h"
#include "views/RowExportButton.h"
#include "views/SectionStripComponent.h"
#include "views/SongJsonOverlay.h"
#include "views/SongRowComponent.h"
#include "views/SongTarget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class DravoAudioProcessor;

// The plug-in window. Every child lives on one 960 x 518 logical canvas (contentWrapper) that is
// scaled as a whole to the window's size, from 50 % to 200 %. The window polls the processor every
// 33 ms (timerCallback) for the playhead, change counters and parameters; it never receives calls
// from the audio thread. Message thread only, from construction to destruction.
//
// The window's twelve source files, DravoAudioProcessorEditor<part>.cpp:
//   (none)            construction, wiring and teardown
//   Layout            scaling, the layout of every child, painting
//   Status            the 33 ms refresh, the status line, the hover hints
//   Header            the knobs, row mutes, voice export, kit and help buttons, fill mode
//   Views             the song views' and dialogs' callbacks and refresh, the MIDI clip save flow
//   EditState         the project edit state: baseline, Write, Revert, edited-slot marks
//   UndoHistory       the undo history and the keyboard shortcuts
//   PatternSelection  slot loads, the pattern browser's choices, the JSON import's results
//   JsonImport        the "{}" button and the JSON panel
//   SongActions       section and chain actions of the strip, the song row and Auto-Advance
//   ProjectActions    saved projects, the project library, the unsaved-project question
//   KitEditor         the "MIDI Kits" overlay
// The window itself is made by createEditorWindow (EditorWindowFactory.cpp).
class DravoAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  private juce::Timer,
                                  private juce::ChangeListener,
                                  private HostMoveWindow
{
public:
    static constexpr int canvasWidth = 960;
    static constexpr int canvasHeight = 518;
    static constexpr double minimumScale = 0.5;
    static constexpr double maximumScale = 2.0;

    explicit DravoAudioProcessorEditor (DravoAudioProcessor& owner);
    ~DravoAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // Places every child on the canvas for the current scale. Any time on the message thread.
    void layoutEditor();

    // "Status: " and the message for 2000 ms, red for an error, else teal.
    void showStatusMessage (const juce::String& message, bool isError);
    // Places the status line on its area and shows the text now.
    void showStatusText (const juce::String& text, juce::Colour colour);

    // The knob ramps: chaos goes lavender, peach, red; drift goes teal to peach.
    static juce::Colour knobColourFor (float value);
    static juce::Colour driftColourFor (float value);
    static void applyKnobColour (juce::Slider&, juce::Label&, juce::Colour);
    static void drawPanel (juce::Graphics&, juce::Rectangle<int>);

    // The knobs' readout texts.
    static juce::String humanizeWordFor (float value);
    static juce::String percentTextFor (float value);
    static juce::String speedTextFor (float value);

    // Refresh operations of the header controls: knobs from the parameters, the fill the processor
    // followed from "fillMode", mute icons from the mute parameters, the kit button from the active kit.
    void updateKnobReadouts();
    void syncFillModeButton();
    void updateMuteButtonIcons();
    void updateKitButtonText();
    void followKitChange();
    // Empties the undo history after a kit switch, saying so when it held steps.
    void dropUndoHistoryForKitSwitch();
    // Builds the kit editor, wires it and the kit button (DravoAudioProcessorEditorKitEditor.cpp).
    void wireKitEditor();
    void updateVoiceExportToggle();

    // The help button and the help dialog follow the processor's update checker.
    void showUpdateNotice();
    // "Save to Disk" of an export button: the clip goes through the save flow; the result shows
    // on the status line.
    void saveMidiClip (const juce::File& clip, const juce::String& label);
    // The song row and the section strip take a fresh copy of the live song.
    void refreshSongRow();
    void refreshSectionStrip();

    // ---- Project edit state (DravoAudioProcessorEditorEditState.cpp) ----
    // Edits stay provisional until Write or Revert; the song before the first unwritten edit is the
    // baseline, mirrored into the processor so it outlives the window.
    void beginProjectEdit();
    void updateProjectEditedState();
    void commitLiveEdits();
    // Not under Auto-Advance unless the musician turned the knob (byHand).
    void storeKnobsInActiveSection (bool byHand = false);
    // withKnobs: the knobs go into the active section too, as the musician's own values.
    void storeLivePatternInChain (bool withKnobs = true);
    void writeProjectChanges();
    void revertProjectChanges();
    void setProjectEdited (bool edited, bool resetHistory);
    void mirrorBaselineToProcessor();
    void refreshEditedIndicators();
    SongMode::SectionedProject songWithKnobs() const;
    int sectionWithUnwrittenEdits() const;
    std::optional<Dravo::PatternData> writtenEntryOf (int section, int slot) const;

    // ---- Undo history (DravoAudioProcessorEditorUndoHistory.cpp) ----
    struct EditorUndoState
    {
        SongMode::SectionedProject project;
        Dravo::PatternData livePattern;
        Dravo::PatternData basePattern;
        std::optional<Dravo::PatternData> fillSavedLive;
        std::optional<Dravo::PatternData> fillSavedBase;
        int libraryIndex = -1;
        int chainSlot = 0;
        bool fillMode = false;
        // The section "Section" chose, -1 under Auto-Advance: where an undone Auto-Advance goes
        // back to. Not compared: a host's choice is no step of the history.
        int sectionChoice = -1;
    };
    static bool undoStatesEqual (const EditorUndoState&, const EditorUndoState&);
    EditorUndoState captureUndoState() const;
    void pushUndoState();
    void resetUndoHistory();
    void applyUndoState (const EditorUndoState&);
    // Drops the undo stack's newest entry when it equals the given snapshot.
    void removeUndoTopIfEqual (const EditorUndoState&);
    void undo();
    void redo();
    bool keyPressed (const juce::KeyPress&) override;

    // ---- Pattern selection (DravoAudioProcessorEditorPatternSelection.cpp) ----
    // keepKnobs: the knobs stay as they stand (the processor has already moved what a change asked).
    void loadSlotPattern (int slot, bool syncSectionParameter, bool preserveEdits, bool resetHistory, bool followPlayback,
                          bool keepKnobs = false);
    void selectSlot (int slot);
    void applySectionKnobs (const SongMode::Section&);
    void openPatternBrowser (int target, int selection, const juce::String& title);
    // A browser choice (PatternChoice's targets) goes into the song through PatternChoice::apply;
    // the window then shows the chosen slot, or the empty song, as one undo step.
    void applyBrowserChoice (int libraryIndex, int target);
    std::optional<int> browserTargetNow (int target);
    void showChosenSlot (const Dravo::PatternData&, int libraryIndex, int target, const PatternChoice::Result&);
    void showEmptySong();
    int getCurrentPatternIndex() const;
    int getSectionPatternIndex (int section) const;
    void renameActiveSection (const juce::String& text);
    // wholeSong: the apply replaced every section, not only the active one.
    void finishJsonApply (bool wholeSong);

    // ---- Project actions (DravoAudioProcessorEditorProjectActions.cpp) ----
    // Saved projects: save, load, delete and list them, tell whether the song changed since the
    // last save or load, and the project text of a support request. Every file name comes from
    // projectFileForName or the projects folder's own listing, so nothing is written elsewhere.
    juce::String saveProject (const juce::String& name, const juce::String& description, const juce::File& target, bool overwriteAllowed);
    bool loadProjectFile (const juce::File& file);
    // A load that hides the library when it succeeds.
    bool loadProjectAndCloseLibrary (const juce::File& file);
    void markProjectSaved();
    bool isProjectDirty() const;
    // Recomputes the unsaved state at most every 500 ms unless forced, and shows it in the library.
    void updateProjectDirtyState (bool force);
    void showProjectStatus (const juce::String& text, juce::Colour colour, bool isError);
    juce::String makeCopyName() const;
    juce::String makeSupportSnapshot() const;
    // Empty when the project passes the portable project's checks; else "Current project is
    // invalid: " and what is wrong where.
    static juce::String describeInvalidProject (const juce::var& project);
    void openProjectLibrary();
    void saveProjectFromLibrary (const juce::String& name, const juce::String& description);
    void requestProjectLoad (const juce::File& file);
    void deleteProjectFile (const juce::File& file);
    void openProjectsFolder();
    // The open project as the instance keeps it (DravoAudioProcessor::OpenProject): its file in
    // the projects folder (none when the instance names none, or a name that is not a plain file
    // of the folder), the fingerprint of the file's bytes, and its name and description cut as
    // the window shows them.
    struct CurrentProject
    {
        juce::File file;
        juce::String hash, name, description;
    };
    CurrentProject currentProject() const;
    juce::File getCurrentProjectFile() const { return currentProject().file; }

    // ---- Edit state, undo and pattern selection: wiring, JSON results and hooks ----
    // The JSON import's three results: each replaces the song, the active chain or its pattern,
    // and is an edit like any other (one undo step, Write and Revert lit, unsaved until saved),
    // with "Status: JSON applied".
    void applyJsonProject (const SongMode::SectionedProject& project);
    void applyJsonChain (const SongMode::SongChain& chain, const juce::String& name);
    void applyJsonPattern (const Dravo::PatternData& pattern, const juce::String& name);
    bool gridSectionWaits();
    int readSelectedChainSlot() const;

    // ---- JSON panel (DravoAudioProcessorEditorJsonImport.cpp) ----
    // The "{}" button: the song's sections JSON in the panel, ready to edit and apply.
    void showProjectJson();
    void wireJsonImport();

    bool isProjectEdited() const;
    void wireEditState();
    void wirePatternSelection();
    // A knob change becomes the active section's value. Turned by hand (byHand: a drag, the wheel
    // or a double-click on it) it is an edit, one undo step when the gesture ends; moved by the host
    // it is stored as the host's move (storeHostMove).
    void recordKnobEdit (bool byHand);
    // Stores a host's parameter move into the song as it plays (DravoAudioProcessor::storeHostMove):
    // no news for the host, no edit and no undo step; the window's baseline and every step of its
    // history take what the move did where they held the song before it.
    void storeHostMove (const std::function<void()>& change);
    // A host's move carried into one step of the history (or its present).
    static void carryHostMoveIntoStep (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after,
                                       EditorUndoState& step);
    // The processor's following of the host's Section and knobs, through this window.
    void storeHostMoveWithHistory (const std::function<void()>& change) override { storeHostMove (change); }
    void showSectionChosenByHost (int section) override;

    // The canvas scale, as the window's scaling keeps it (the user's stored choice at opening).
    double getScale() const;

    // What the status line shows now ("" when idle).
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::Colour getStatusColour() const { return statusLabel.findColour (juce::Label::textColourId); }
    juce::String getHoverHint() const { return hoverHint; }

    // ---- Section and chain actions (DravoAudioProcessorEditorSongActions.cpp) ----
    // What the section strip, the song row and the Auto-Advance toggle ask of the song. Each edit
    // commits pending grid and knob edits first; the audio thread hears of a changed chain through
    // playheadSlot and of a queued section or playback mode only through the processor's requests.
    // A tab click, "+", Duplicate, Delete, a tab moved, Write, Revert, the browser's choice and an
    // entry's click, edit, drag or drop first follow the host's moves not yet followed
    // (DravoAudioProcessor::followHostSection), as the follower's next tick would: they then move
    // the knobs to a section's stored values, which would take the place of a host's knob move
    // before it was stored into the section it was made in. An entry's action and the browser's
    // choice keep the section shown chosen.
    void sectionClicked (int section);
    void autoAdvanceToggled (bool autoAdvance);
    void setSectionRepeat (int section, int passes);
    void moveSection (int from, int insertIndex);
    void addSection();
    void renameSection (int section);
    void duplicateSection (int section);
    void chooseOnePatternForSection (int section);
    void deleteSection (int section);
    void slotClicked (int slot);
    void followHostOnShownSection();
    void beforeChainEdit();
    void chainEdited();
    void slotDragMoved (int slot, juce::Point<int> screenPos);
    bool slotDropped (int slot, juce::Point<int> screenPos);
    void slotDragEnded();
    void hideDragGhost();
    // A menu of the strip or the row answered after the song may have changed: where the section
    // or entry it showed is now, or -1 after a refusal on the status line (peach).
    int findShownSection (int section, const SongMode::Section& shown, const juce::String& refusal);
    int findShownEntry (int slot, const Dravo::PatternData& shown, const juce::String& refusal);

    // The logical canvas: paints the panels and lays the children out when it is resized.
    class ContentWrapper : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        void resized() override;
        // The focus a hidden card gives up goes to the card still open under it, else to the window.
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

        DravoAudioProcessorEditor* window = nullptr;
    };

    // The window's resize corner; a double click returns the window to 100 %.
    class ScaleResetCorner : public juce::ResizableCornerComponent
    {
    public:
        ScaleResetCorner (DravoAudioProcessorEditor& window, juce::ComponentBoundsConstrainer* limits);
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        DravoAudioProcessorEditor& window;
    };

    using AutoAdvanceButton = EditorWidgets::AutoAdvanceButton;
    using PatternDragGhost = EditorWidgets::PatternDragGhost;
    using SpeedSliderLookAndFeel = EditorLook::SpeedSliderLookAndFeel;
    using EditorButtonLookAndFeel = EditorLook::EditorButtonLookAndFeel;
    using FillModeButtonLookAndFeel = EditorLook::FillModeButtonLookAndFeel;
    using ChainNameOverlay = ::ChainNameOverlay;
    using ConfirmationOverlay = ::ConfirmationOverlay;
    using ProjectDirtyOverlay = ::ProjectDirtyOverlay;

private:
    struct Knob
    {
        juce::Slider slider;
        juce::Label nameLabel;
        juce::Label valueLabel;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // Gives keyboard focus back to the window after a click anywhere but in a text field or an
    // open card, so that the window's shortcuts keep working.
    class KeyboardFocusMouseListener : public juce::MouseListener
    {
    public:
        explicit KeyboardFocusMouseListener (DravoAudioProcessorEditor& w) : window (w) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        DravoAudioProcessorEditor& window;
    };

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void buildKnob (size_t which);
    void knobValueChanged (size_t which);
    // The knob's readout and colour for a value of its parameter.
    void showKnobValue (size_t which, float value);
    void listen (juce::Component&);
    void moveChildrenOntoCanvas();
    void refreshFromProcessor();
    // The knobs, kit button, mutes, fill, row headers and grid as the processor holds them.
    void refreshControlsFromProcessor();
    // After an assistant's change: the history takes the change into its steps, and the window
    // shows the new song with the musician's unwritten edits still unwritten.
    void followAssistantChange (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after, bool keptWhatPlays);
    void followPlayhead (bool playing);
    // The host's moves of "Section" and the knobs not yet followed go into the sections they were
    // made in, and its Section onto or off Auto-Advance into the song's mode: no edit, no undo step.
    void followHostMoves() override;
    // The window shows the section and slot the host plays or chose (no edit, no undo step).
    void showSectionOfHost (int section, int slot);
    bool anyOverlayVisible() const;
    // The overlays and dialogs that cover the canvas, in the order they come to the front.
    std::array<juce::Component*, 10> coveringChildren() const;
    // The open card in front of the others (a question over the pattern browser, say), or none.
    // While one is open it holds every key: Tab and Shift+Tab walk its own controls only and
    // nothing behind it answers a key.
    juce::Component* topmostCard() const;
    // Where the keys go in that card: its first text field, else the card itself; none without a card.
    juce::Component* cardFocusTarget() const;
    bool keyForOpenCard (juce::Component& card, const juce::KeyPress&);
    juce::String hintFor (const juce::Component*);
    void recordLiveEdit();
    void wireSongViews();
    void buildDialogs();
    void showTransientStatus (const juce::String& text, juce::Colour colour);
    void sayWhatCannotRun();
    void toggleVoiceExports();
    float parameterValue (const char* id, float fallback) const;
    float parameterValue (const std::atomic<float>*& kept, const char* id, float fallback) const;
    void placeStatusLabelIdle();

    DravoAudioProcessor& dravo;

    // Declared in construction order; destroyed in reverse, after the destructor's explicit steps.
    EditorButtonLookAndFeel editorButtonLookAndFeel;
    SpeedSliderLookAndFeel speedSliderLookAndFeel;
    FillModeButtonLookAndFeel fillModeButtonLookAndFeel;
    EditorIcons icons;

    ContentWrapper contentWrapper;
    std::unique_ptr<KeyboardFocusMouseListener> keyboardFocusListener;

    juce::Label makerTitleLabel, productTitleLabel;
    DrumGridComponent drumGrid;
    zavrok::MidiFileSaveController midiFileSaveController;
    std::unique_ptr<PresetSelectOverlay> presetSelectOverlay;
    std::unique_ptr<juce::TextButton> fillButton;
    juce::OwnedArray<InstrumentRowComponent> instrumentRows;
    juce::OwnedArray<RowExportButton> rowExportButtons;
    juce::OwnedArray<juce::DrawableButton> muteButtons;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachments;
    std::array<juce::uint8, Dravo::numInstrumentRows> muteIconState {};
    // The raw values the 33 ms timer reads, found on its first tick.
    std::array<const std::atomic<float>*, Dravo::numInstrumentRows> muteValues {};
    // The processor's followedFillChanges that this window has recorded as edits.
    juce::int64 shownFillChanges = 0;
    std::unique_ptr<RowExportButton> allRowsExportButton;
    std::unique_ptr<juce::DrawableButton> voiceExportToggle;
    std::unique_ptr<juce::TextButton> helpButton;
    juce::TextButton kitButton;
    std::unique_ptr<DeviceProfileOverlay> kitEditor;
    EditorWidgets::StatusLabel statusLabel;
    // A knob per row of SongMode::sectionKnobs, in its order (the panel's columns).
    std::array<Knob, SongMode::numSectionKnobs> knobs;
    juce::Label sectionsLabel;
    AutoAdvanceButton autoAdvanceButton;
    std::unique_ptr<SectionStripComponent> sectionStrip;
    std::unique_ptr<juce::TextButton> writeButton, revertButton;
    juce::Label patternsLabel;
    juce::Viewport songViewport;
    std::unique_ptr<SongRowComponent> songRow;
    std::unique_ptr<SongJsonOverlay> songJsonOverlay;
    std::unique_ptr<ProjectLibraryOverlay> projectLibraryOverlay;
    std::unique_ptr<ProjectDirtyOverlay> projectDirtyOverlay;
    std::unique_ptr<ChainNameOverlay> chainNameOverlay;
    std::unique_ptr<ConfirmationOverlay> confirmationOverlay;
    std::unique_ptr<juce::TextButton> jsonButton, projectsButton;
    std::unique_ptr<HelpComponent> helpDialog;
    std::unique_ptr<zavrok::SupportDialog> supportDialog;
    std::unique_ptr<zavrok::WelcomeDialog> welcomeDialog;
    zavrok::PopupMenuPlacement::Host popupHost;
    std::unique_ptr<PatternDragGhost> dragGhost;
    std::unique_ptr<ScaleResetCorner> scaleResetCorner;
    std::unique_ptr<zavrok::EditorScaling> editorScaling;

    // Project edit state: the song before the first unwritten edit, and each slot's pattern as it
    // was placed, keyed by (section, slot), for the grid's step revert.
    std::optional<SongMode::SectionedProject> projectBaseline;
    std::map<std::pair<int, int>, Dravo::PatternData> slotBaselines;

    // Undo history: oldest first, at most 64 each; the present is what the next edit compares with.
    std::vector<EditorUndoState> undoStack, redoStack;
    EditorUndoState undoPresent;
    bool hasUndoPresent = false;
    bool historySuspended = false;
    std::optional<EditorUndoState> pendingChooseSnapshot;
    int pendingChooseSection = -1;

    // Hears the processor's assistant changes while the window is open (followAssistantChange).
    struct AssistantChangeFollower;
    std::unique_ptr<AssistantChangeFollower> assistantChangeFollower;
    // What the pattern browser was opened for: the entry it replaces, or the section whose chain a
    // choice changes (the active one, or pendingChooseSection).
    SongTarget browserOpenedFor;

    // Edit state, undo and pattern selection: the browser's flows, and the knob in the musician's
    // hand (its undo step waits for the release; moves of the others are the host's).
    std::unique_ptr<PatternBrowserFlows> patternBrowserFlows;
    const juce::Slider* knobInHand = nullptr;

    bool showVoiceExports = false;
    bool loadingGuard = false;
    juce::String hoverHint;
    juce::uint32 transientStatusUntilMs = 0;
    std::array<juce::Rectangle<int>, 5> panelAreas;
    juce::Rectangle<int> statusArea;
    int followedSection = -1, followedSlot = -1;
    juce::int64 lastStateChangeCount = 0, lastProfileChangeCount = 0;
    juce::String followedKitId; // the active kit when the window last followed a kit change

    // Section and chain actions: the parts of a drop and where the drag ghost goes; the name the
    // host's state keeps for the active section; after an edit that changed the song's sections,
    // the row, grid and strip shown again on the active section's `slot`.
    bool dropOntoSection (int slot, int section);
    bool dropIntoNewSection (int slot, int insertIndex);
    juce::Rectangle<int> dragGhostArea (const SectionDropTarget&, juce::Point<int> screenPos) const;
    void deleteSectionConfirmed (const SongTarget& asked);
    // The row shows the model's active chain again when the song changed since its last refresh
    // (a state or JSON the timer has not shown yet), so an answer acts on the chain the model holds.
    void syncSongRow();
    // Leaving Auto-Advance goes to sectionChoice when the song holds it, else to the played section.
    void sendPlaybackMode (bool autoAdvance, int sectionChoice = -1);
    void sendPlaybackModeOfSong (int sectionChoice = -1);
    // Stores a song in the live model after which "Section" chooses its active section (the strip's
    // gestures, undo, Revert, the JSON panel): while a section loops, in the same moment as the song;
    // otherwise the Section parameter first moved where it keeps its mode under the song's count.
    void storeSong (const SongMode::SectionedProject& song);
    void recordPlaybackModeEdit (bool autoAdvance);
    juce::String activeSectionName();
    void rememberActiveSectionName();
    void showChangedSong (int slot, const juce::String& sectionName, bool resetHistory);
    void selectLibraryPatternOf (const Dravo::PatternData& pattern);

    // Project actions: the open project and the saved song's fingerprint live in the processor,
    // so that a new window knows them; the window keeps the cached unsaved state and when it was
    // last computed (0 = never).
    // After a save or load: the file becomes the instance's open project (with its bytes'
    // fingerprint, name and description); the saved song moves with markProjectSaved.
    void rememberCurrentProject (const juce::File& file, const juce::String& hash, const juce::String& name,
                                 const juce::String& description);
    bool projectDirtyCached = false;
    juce::uint32 lastDirtyCheckMs = 0;
    // The song's comparison with the saved song's fingerprint, valid while the live model's
    // songChangeCount and that fingerprint stay as they were: an idle window exports no text.
    mutable std::optional<juce::uint64> comparedSongChangeCount;
    mutable juce::String comparedSavedSongHash;
    mutable bool songDiffersFromSaved = false;
    void wireProjectLibrary();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoAudioProcessorEditor)
};
