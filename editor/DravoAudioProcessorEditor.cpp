/*
 * Builds the plug-in's editor window and ties it to its processor for as long as the window is
 * open. The constructor adds every child to the editor itself: titles, instrument rows with export
 * and mute buttons, drum grid, knobs, song views, overlays and dialogs. It then moves them all
 * onto contentWrapper, the canvas, so children made after that step (popup host, drag ghost, scale
 * button) go straight onto the canvas above them. The window registers itself with the processor
 * through openWindows, hostMoveWindow, the assistant-change listener list and the update checker.
 * The destructor stops the timer before anything else, then undoes each of these registrations.
 */
#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"
#include "views/EditorPalette.h"

namespace
{
// Period of the window's timer in milliseconds, about 30 ticks a second (1000 / 33 ≈ 30.3).
constexpr int refreshMs = 33;

// Sets the text with dontSendNotification, so a label's listeners hear nothing while the window is
// being built.
void styleCaption (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

// Text has the same colour on and off, so only the background shows whether the button is on.
void styleTextButton (juce::TextButton& button, juce::Colour background, juce::Colour backgroundOn, juce::Colour text)
{
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, backgroundOn);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}
} // namespace

// Passes the processor's assistant changes to the editor. It is added to the processor's list only
// at the end of the constructor and removed first thing in the destructor after the timer stops,
// so it never calls into a half-built or half-destroyed window.
struct DravoAudioProcessorEditor::AssistantChangeFollower : DravoAudioProcessor::AssistantChangeListener
{
    explicit AssistantChangeFollower (DravoAudioProcessorEditor& e) : editor (e) {}
    void assistantChanged (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after, bool keptWhatPlays) override
    {
        editor.followAssistantChange (before, after, keptWhatPlays);
    }
    DravoAudioProcessorEditor& editor;
};

DravoAudioProcessorEditor::DravoAudioProcessorEditor (DravoAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), dravo (owner), drumGrid (owner)
{
    using namespace EditorPalette;
    const auto pointer = juce::MouseCursor::PointingHandCursor;

    // The window's look is every child's look unless a child sets its own.
    editorButtonLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, windowBackground);
    editorButtonLookAndFeel.setColour (juce::PopupMenu::textColourId, text);
    editorButtonLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, EditorPalette::menuHighlight);
    editorButtonLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, EditorPalette::highlightedText);
    // The destructor sets this back to nullptr before editorButtonLookAndFeel, a member, is
    // destroyed.
    setLookAndFeel (&editorButtonLookAndFeel);
    setWantsKeyboardFocus (true);
    keyboardFocusListener = std::make_unique<KeyboardFocusMouseListener> (*this);
    // The second argument makes presses on any nested child reach the focus listener, not just
    // presses on the window itself.
    addMouseListener (keyboardFocusListener.get(), true);

    styleCaption (makerTitleLabel, "ZAVROK", juce::Font (14.0f, juce::Font::bold), teal.withAlpha (0.66f),
                  juce::Justification::centredLeft);
    styleCaption (productTitleLabel, "DRAVO", juce::Font (20.0f, juce::Font::bold), text, juce::Justification::centredLeft);
    makerTitleLabel.setComponentID ("maker-title");
    productTitleLabel.setComponentID ("product-title");
    addAndMakeVisible (makerTitleLabel);
    addAndMakeVisible (productTitleLabel);

    presetSelectOverlay = std::make_unique<PresetSelectOverlay>();
    presetSelectOverlay->setComponentID ("dravo-pattern-browser");
    // Added hidden; nothing is shown until something makes it visible.
    addChildComponent (*presetSelectOverlay);

    // Never shown: it mirrors the fill state.
    fillButton = std::make_unique<juce::TextButton> ("Fill");
    fillButton->setComponentID ("fill-button");
    fillButton->setLookAndFeel (&fillModeButtonLookAndFeel);
    fillButton->setClickingTogglesState (false);
    fillButton->setMouseCursor (pointer);
    styleTextButton (*fillButton, EditorPalette::button, EditorPalette::fillOn, EditorPalette::text);
    fillButton->setColour (juce::TextButton::textColourOnId, windowBackground);
    fillButton->setColour (FillModeButtonLookAndFeel::outlineColourId, overlay);
    addChildComponent (*fillButton);
    listen (*fillButton);
    // A fill change still pending joins the song as it would without a window; this one records
    // only the changes followed from now on.
    dravo.followFillParameter();
    // Snapshot of the processor's fill-change count, taken after followFillParameter so that
    // changes it already absorbed are not counted again.
    shownFillChanges = dravo.followedFillChanges.load();
    ++dravo.openWindows;
    // The destructor decrements openWindows and clears hostMoveWindow only if it still points at
    // this window, since a later window may have taken it over.
    dravo.hostMoveWindow = this;
    syncFillModeButton();

    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        auto* header = instrumentRows.add (std::make_unique<InstrumentRowComponent> (row, dravo.liveModel));
        header->setComponentID ("instrument-row-" + juce::String (row));
        header->onChanged = [this] { recordLiveEdit(); };
        addAndMakeVisible (header);

        auto* exportButton = rowExportButtons.add (
            std::make_unique<RowExportButton> (dravo, row, [this] (const juce::String& hint) { hoverHint = hint; }));
        exportButton->setComponentID ("row-export-" + juce::String (row));
        exportButton->onStatus = [this] (const juce::String& message) { showTransientStatus (message, EditorPalette::teal); };
        exportButton->onSaveRequested = [this] (const juce::File& clip, const juce::String& label) { saveMidiClip (clip, label); };
        addAndMakeVisible (exportButton);
        // Every row gets an export button, but each one shows only while showVoiceExports is set;
        // voiceExportToggle switches them.
        exportButton->setVisible (showVoiceExports);

        auto* mute = muteButtons.add (std::make_unique<juce::DrawableButton> ("Mute", juce::DrawableButton::ImageFitted));
        mute->setComponentID ("mute-" + juce::String (row));
        mute->setImages (&icons.get (EditorIcons::Icon::speaker));
        mute->setMouseCursor (pointer);
        mute->setClickingTogglesState (true);
        // The attachment keeps the mute toggle and its parameter in step both ways, so mutes must
        // hold an id for each of the numInstrumentRows rows.
        muteAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            dravo.parameters, Dravo::ParameterIds::mutes[row], *mute));
        listen (*mute);
        addAndMakeVisible (mute);
    }

    drumGrid.setComponentID ("drum-grid");
    addAndMakeVisible (drumGrid);
    listen (drumGrid);
    drumGrid.onChange = [this] { recordLiveEdit(); };
    // An empty step has no hint of its own; the grid's general hint stays while the pointer is
    // on the grid (the window's mouseExit clears it when the pointer leaves).
    drumGrid.onHoverText = [this] (const juce::String& hint) {
        // An empty hint with the pointer over the grid gives hintFor(&drumGrid); an empty hint
        // with the pointer elsewhere leaves hoverHint empty; any other hint is shown as it is.
        hoverHint = hint.isEmpty() && drumGrid.isMouseOver() ? hintFor (&drumGrid) : hint;
        repaint();
    };

    allRowsExportButton = std::make_unique<RowExportButton> (dravo, -2, [this] (const juce::String& hint) { hoverHint = hint; });
    allRowsExportButton->setComponentID ("row-export-all");
    allRowsExportButton->onStatus = [this] (const juce::String& message) { showTransientStatus (message, EditorPalette::teal); };
    allRowsExportButton->onSaveRequested = [this] (const juce::File& clip, const juce::String& label) { saveMidiClip (clip, label); };
    addAndMakeVisible (*allRowsExportButton);

    voiceExportToggle = std::make_unique<juce::DrawableButton> ("IndividualExportToggle", juce::DrawableButton::ImageFitted);
    voiceExportToggle->setComponentID ("voice-export-toggle");
    voiceExportToggle->setMouseCursor (pointer);
    listen (*voiceExportToggle);
    voiceExportToggle->onClick = [this] { toggleVoiceExports(); };
    updateVoiceExportToggle();
    addAndMakeVisible (*voiceExportToggle);

    helpButton = std::make_unique<juce::TextButton> ("?");
    helpButton->setComponentID ("help-button");
    addAndMakeVisible (*helpButton);
    styleTextButton (*helpButton, surface, raisedSurface, text);
    helpButton->setMouseCursor (pointer);
    helpButton->setTooltip ("Open Help & Privacy dialog");
    listen (*helpButton);
    helpButton->onClick = [this] {
        // A click does nothing while helpDialog is null. Otherwise the update notice is refreshed
        // and the dialog is brought to the front, sized to the whole canvas.
        if (helpDialog == nullptr)
            return;
        showUpdateNotice();
        helpDialog->setVisible (true);
        helpDialog->toFront (true);
        helpDialog->setBounds (0, 0, canvasWidth, canvasHeight);
    };

    // Runs only once all row headers exist, so each shows the live model's current state.
    for (auto* header : instrumentRows)
        header->refresh();

    kitButton.setComponentID ("deviceProfileButton");
    kitButton.setTitle ("MIDI kit library");
    kitButton.setTooltip ("Browse MIDI kits, load an output mapping, or choose Edit kit to modify it");
    kitButton.setMouseCursor (pointer);
    listen (kitButton);
    styleTextButton (kitButton, raisedSurface, overlay, text);
    updateKitButtonText();
    // Its click opens the kit editor over the canvas once the kit editor exists.
    addAndMakeVisible (kitButton);

    wireKitEditor();

    updateMuteButtonIcons();

    statusLabel.setComponentID ("status-line");
    statusLabel.setColour (juce::Label::textColourId, subtext);
    statusLabel.setFont (juce::Font (12.5f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setInterceptsMouseClicks (false, false);
    listen (statusLabel);
    addAndMakeVisible (statusLabel);

    for (size_t k = 0; k < knobs.size(); ++k)
        buildKnob (k);
    // Called once after all knobs are built, so every readout starts from its parameter's current
    // value.
    updateKnobReadouts();

    // Cannot fire before the constructor returns: timers run on this thread.
    startTimer (refreshMs);

    styleCaption (sectionsLabel, "SECTIONS", juce::Font (9.0f), captionWhite, juce::Justification::centredRight);
    sectionsLabel.setComponentID ("sections-caption");
    addAndMakeVisible (sectionsLabel);

    autoAdvanceButton.setComponentID ("auto-advance");
    autoAdvanceButton.setTitle ("Auto-Advance section playback");
    listen (autoAdvanceButton);
    addAndMakeVisible (autoAdvanceButton);

    sectionStrip = std::make_unique<SectionStripComponent>();
    sectionStrip->setComponentID ("section-strip");
    addAndMakeVisible (*sectionStrip);

    writeButton = std::make_unique<juce::TextButton> ("Write");
    writeButton->setComponentID ("write-button");
    styleTextButton (*writeButton, EditorPalette::button, EditorPalette::buttonOn, EditorPalette::buttonText);
    writeButton->setMouseCursor (pointer);
    listen (*writeButton);
    addAndMakeVisible (*writeButton);

    revertButton = std::make_unique<juce::TextButton> ("Revert");
    revertButton->setComponentID ("revert-button");
    styleTextButton (*revertButton, surface, raisedSurface, peach);
    revertButton->setMouseCursor (pointer);
    listen (*revertButton);
    addAndMakeVisible (*revertButton);

    styleCaption (patternsLabel, "PATTERNS", juce::Font (9.0f), captionWhite, juce::Justification::centredRight);
    patternsLabel.setComponentID ("patterns-caption");
    listen (patternsLabel);
    addAndMakeVisible (patternsLabel);

    songRow = std::make_unique<SongRowComponent>();
    songRow->setComponentID ("song-row");
    songViewport.setComponentID ("song-viewport");
    // The viewport is told not to own songRow; the unique_ptr does, and the destructor detaches it
    // before the member goes away.
    songViewport.setViewedComponent (songRow.get(), false);
    // Only the horizontal scroll bar is shown, and only horizontal scrolling is allowed without a
    // bar.
    songViewport.setScrollBarsShown (false, true, false, true);
    songViewport.setScrollBarThickness (6);
    songViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    addAndMakeVisible (songViewport);
    songRow->setVisible (true);
    wireSongViews();
    refreshSongRow();

    songJsonOverlay = std::make_unique<SongJsonOverlay>();
    projectLibraryOverlay = std::make_unique<ProjectLibraryOverlay>();
    wireProjectLibrary();
    projectDirtyOverlay = std::make_unique<ProjectDirtyOverlay>();
    projectDirtyOverlay->setComponentID ("dravo-unsaved-project");
    chainNameOverlay = std::make_unique<ChainNameOverlay>();
    chainNameOverlay->setComponentID ("dravo-chain-name");
    confirmationOverlay = std::make_unique<ConfirmationOverlay>();
    confirmationOverlay->setComponentID ("dravo-confirmation");
    for (juce::Component* overlay : { (juce::Component*) songJsonOverlay.get(), (juce::Component*) projectLibraryOverlay.get(),
                                      (juce::Component*) projectDirtyOverlay.get(), (juce::Component*) chainNameOverlay.get(),
                                      (juce::Component*) confirmationOverlay.get() })
    {
        // Each overlay covers the whole logical canvas and starts hidden.
        overlay->setBounds (0, 0, canvasWidth, canvasHeight);
        addChildComponent (overlay);
    }

    jsonButton = std::make_unique<juce::TextButton> ("{}");
    jsonButton->setComponentID ("json-button");
    projectsButton = std::make_unique<juce::TextButton> ("Projects");
    projectsButton->setComponentID ("projects-button");
    // Both buttons share one style: plain surface, the same text colour on and off, and a pointing
    // cursor.
    for (auto* button : { jsonButton.get(), projectsButton.get() })
    {
        button->setColour (juce::TextButton::buttonColourId, surface);
        button->setColour (juce::TextButton::textColourOffId, text);
        button->setColour (juce::TextButton::textColourOnId, text);
        button->setMouseCursor (pointer);
        listen (*button);
        addAndMakeVisible (button);
    }
    wireJsonImport();
    projectsButton->onClick = [this] { openProjectLibrary(); };

    buildDialogs();
    // JUCE's own focus moves from inside a card go round that card's controls.
    for (auto* card : coveringChildren())
        if (card != nullptr)
            card->setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    wireEditState();
    wirePatternSelection();

    // Must come after every child above is created; anything added to the editor later would sit
    // outside the canvas and would not be scaled with it.
    moveChildrenOntoCanvas();

    popupHost.setComponentID ("popup-host");
    contentWrapper.addAndMakeVisible (popupHost);
    dragGhost = std::make_unique<PatternDragGhost>();
    dragGhost->setComponentID ("pattern-drag-ghost");
    contentWrapper.addChildComponent (*dragGhost);

    // The host may resize the window; the corner below replaces the framework's own.
    setResizable (true, false);

    zavrok::EditorScaling::Config scalingConfig;
    scalingConfig.logicalWidth = canvasWidth;
    scalingConfig.logicalHeight = canvasHeight;
    scalingConfig.minScale = minimumScale;
    scalingConfig.maxScale = maximumScale;
    scalingConfig.defaultScale = 1.0;
    scalingConfig.resizable = false;
    // The scaling and the reset corner below share the editor's constrainer, so both resize within
    // the same limits.
    editorScaling = std::make_unique<zavrok::EditorScaling> (*this, *getConstrainer(), "ZAVROK/Dravo", scalingConfig);
    editorScaling->setComponentID ("scale-button");
    // The scale button takes the Projects button's explicit colours and so matches the header
    // buttons.
    projectsButton->copyAllExplicitColoursTo (*editorScaling);
    contentWrapper.addAndMakeVisible (*editorScaling);

    scaleResetCorner = std::make_unique<ScaleResetCorner> (*this, getConstrainer());
    addAndMakeVisible (*scaleResetCorner);

    // Fixes the aspect ratio, applies the stored scale (which sizes the window and so lays it
    // out) and starts the scaling's settings timer.
    editorScaling->start();

    dravo.updateChecker.addChangeListener (this);
    showUpdateNotice();
    // The dialog's consent control starts from whether telemetry is enabled now.
    helpDialog->setConsentEnabled (dravo.telemetryClient.isEnabled());

    welcomeDialog->setBounds (0, 0, canvasWidth, canvasHeight);
    if (welcomeDialog->showIfNeeded())
        layoutEditor();

    // Only while the window still exists: closing it within the delay sends nothing.
    juce::Timer::callAfterDelay (250, [window = juce::Component::SafePointer<DravoAudioProcessorEditor> (this)] {
        if (window != nullptr)
            window->dravo.telemetryClient.forceHeartbeat();
    });

    // A reopened window adopts the processor's baseline; its history starts here.
    updateProjectEditedState();
    // The undo history starts only after the edited state is taken as the baseline, so that
    // baseline itself cannot be undone.
    resetUndoHistory();

    // The open project and its saved song are the instance's: a reopened window asks about the
    // same unsaved work as the window before it.
    updateProjectDirtyState (true);

    // Counters and the active kit as they stand at opening, so that later changes can be told
    // apart from them.
    lastStateChangeCount = dravo.stateChangeCounter.load();
    lastProfileChangeCount = dravo.kitChangeCounter.load();
    followedKitId = dravo.liveModel.getActiveProfileId();
    assistantChangeFollower = std::make_unique<AssistantChangeFollower> (*this);
    dravo.assistantChangeListeners.add (assistantChangeFollower.get());

    sayWhatCannotRun();
}

DravoAudioProcessorEditor::~DravoAudioProcessorEditor()
{
    // First, so that no tick can reach a half-destroyed window; from here the processor follows
    // "fillMode" on its own.
    stopTimer();
    // Removed before any member is torn down, so an assistant change can no longer reach
    // followAssistantChange.
    dravo.assistantChangeListeners.remove (assistantChangeFollower.get());
    --dravo.openWindows;
    if (dravo.hostMoveWindow == this)
        dravo.hostMoveWindow = nullptr;

    // A save dialog still open closes; its completion is dropped.
    midiFileSaveController.cancel();

    // Undoes the addMouseListener from the constructor before the listener object is destroyed.
    removeMouseListener (keyboardFocusListener.get());
    setLookAndFeel (nullptr);

    kitEditor.reset();
    presetSelectOverlay.reset();
    projectDirtyOverlay.reset();
    projectLibraryOverlay.reset();
    songJsonOverlay.reset();
    confirmationOverlay.reset();
    sectionStrip.reset();

    // Undoes the listen call on the status line and the update checker's change listener.
    statusLabel.removeMouseListener (this);
    dravo.updateChecker.removeChangeListener (this);

    helpDialog.reset();
    allRowsExportButton.reset();
    voiceExportToggle.reset();
    helpButton.reset();
    // Knobs and the fill button drop their custom look-and-feel before those look-and-feel members
    // are destroyed; JUCE expects no component to still use a LookAndFeel when it is deleted.
    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
    fillButton->setLookAndFeel (nullptr);
    fillButton.reset();

    // Writes a scale change that is still pending.
    editorScaling.reset();
    scaleResetCorner.reset();
    // The viewport lets go of songRow, which it does not own, so it keeps no pointer to the row as
    // members are destroyed.
    songViewport.setViewedComponent (nullptr, false);
}

// With false, the window receives mouse events for that child alone, not for the child's own
// nested children.
void DravoAudioProcessorEditor::listen (juce::Component& child) { child.addMouseListener (this, false); }

// Every child so far moves onto the canvas, collected from the topmost down, so that their
// stacking order reverses; overlays come to the front whenever they are shown.
void DravoAudioProcessorEditor::moveChildrenOntoCanvas()
{
    // The canvas keeps a reference back to this window.
    contentWrapper.window = this;
    addAndMakeVisible (contentWrapper);

    juce::Array<juce::Component*> children;
    // Walks from the highest index down. For children A, B, C (C topmost) it collects C, B, A;
    // re-adding them in that order leaves A on top.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* child = getChildComponent (i); child != &contentWrapper)
            children.add (child);

    for (auto* child : children)
        contentWrapper.addChildComponent (child); // keeps each child's visibility
}

void DravoAudioProcessorEditor::buildKnob (size_t which)
{
    // which indexes knobs and SongMode::sectionKnobs alike; the two must line up entry for entry.
    auto& knob = knobs[which];
    const auto& row = SongMode::sectionKnobs[which];
    const char* parameterId = row.id;
    knob.slider.setComponentID (juce::String (parameterId) + "-knob");
    knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.slider.setColour (juce::Slider::rotarySliderOutlineColourId, EditorPalette::knobOutline);
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (dravo.parameters, parameterId, knob.slider);
    // The parameter holds any value a host writes; a knob turned by hand moves in its steps.
    const auto& range = dravo.parameters.getParameterRange (parameterId);
    // Runs after the attachment is made, so the parameter's step interval is applied to the slider
    // over the range the attachment set.
    knob.slider.setRange (range.start, range.end, range.interval);
    knob.slider.onValueChange = [this, which] { knobValueChanged (which); };
    if (row.wholeSteps)
        knob.slider.setLookAndFeel (&speedSliderLookAndFeel);
    listen (knob.slider);
    addAndMakeVisible (knob.slider);

    styleCaption (knob.nameLabel, juce::String (row.label).toUpperCase(), juce::Font (11.0f), EditorPalette::subtext,
                  juce::Justification::centredRight);
    knob.nameLabel.setComponentID (juce::String (parameterId) + "-name");
    addAndMakeVisible (knob.nameLabel);

    knob.valueLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    knob.valueLabel.setJustificationType (juce::Justification::centredRight);
    knob.valueLabel.setComponentID (juce::String (parameterId) + "-value");
    addAndMakeVisible (knob.valueLabel);
}

void DravoAudioProcessorEditor::KeyboardFocusMouseListener::mouseDown (const juce::MouseEvent& event)
{
    // A press inside any text editor, however deeply nested, leaves the focus where it is, so
    // typing stays in that editor.
    for (auto* component = event.originalComponent; component != nullptr; component = component->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (component) != nullptr)
            return;

    // An open card holds the focus: the one this press opened (its handler ran first) or the one
    // the press landed on, so that its keys and typing reach it and none reach the window.
    if (window.topmostCard() != nullptr)
    {
        // Focus moves to the card's target only when neither the card nor any of its children
        // already holds it; either way the window itself does not take it.
        if (auto* target = window.cardFocusTarget(); target != nullptr && ! window.topmostCard()->hasKeyboardFocus (true))
            target->grabKeyboardFocus();
        return;
    }

    // With no card open, the window takes focus so that its key handling receives the keys.
    window.grabKeyboardFocus();
}

// A resize corner that drags the editor within the given limits and also resets the scale on
// double-click.
DravoAudioProcessorEditor::ScaleResetCorner::ScaleResetCorner (DravoAudioProcessorEditor& w, juce::ComponentBoundsConstrainer* limits)
    : juce::ResizableCornerComponent (&w, limits), window (w)
{
    setComponentID ("scale-reset-corner");
}

void DravoAudioProcessorEditor::ScaleResetCorner::mouseDoubleClick (const juce::MouseEvent&)
{
    // Does nothing once editorScaling has been released, as it is in the destructor just before
    // this corner.
    if (window.editorScaling != nullptr)
        window.editorScaling->setScale (window.editorScaling->getDefaultScale());
}
