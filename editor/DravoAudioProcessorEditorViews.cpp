// The song views and the dialogs: their callbacks, their refresh from the live model, the update
// notice and the MIDI clip save flow.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "views/EditorPalette.h"
#include "views/PatternHelpers.h"

namespace
{
constexpr juce::uint32 transientMs = 2000;

// The help button turns pink while an update is available.
constexpr juce::uint32 updateButton = 0xfff5bde6;
constexpr juce::uint32 updateButtonOn = 0xfff0c6c6;

const char* const welcomeText
    = "Dravo turns drum patterns into editable song sections. MIDI only. Place it before an instrument. Use ? for details.";
} // namespace

// Each lambda only forwards its arguments to the window's handler for that action; the drop and
// find callbacks also hand the handler's answer back to the view that asked.
void DravoAudioProcessorEditor::wireSongViews()
{
    songRow->onSlotClicked = [this] (int slot) { slotClicked (slot); };
    songRow->onBeforeChainEdit = [this] { beforeChainEdit(); };
    songRow->onChainEdited = [this] { chainEdited(); };
    songRow->onSlotDragMoved = [this] (int slot, juce::Point<int> screenPos) { slotDragMoved (slot, screenPos); };
    songRow->onSlotDropped = [this] (int slot, juce::Point<int> screenPos) { return slotDropped (slot, screenPos); };
    songRow->onSlotDragEnded = [this] { slotDragEnded(); };

    sectionStrip->onSectionClicked = [this] (int section) { sectionClicked (section); };
    sectionStrip->onRepeatChosen = [this] (int section, int passes) { setSectionRepeat (section, passes); };
    sectionStrip->onSectionMoved = [this] (int from, int insertIndex) { moveSection (from, insertIndex); };
    sectionStrip->onAddSection = [this] { addSection(); };
    sectionStrip->onRenameSection = [this] (int section) { renameSection (section); };
    sectionStrip->onDuplicateSection = [this] (int section) { duplicateSection (section); };
    // Clearing a section is done by choosing one pattern for it, so it goes through the same
    // handler as that choice.
    sectionStrip->onClearSection = [this] (int section) { chooseOnePatternForSection (section); };
    sectionStrip->onDeleteSection = [this] (int section) { deleteSection (section); };
    sectionStrip->onFindSection = [this] (int section, const SongMode::Section& shown, const juce::String& refusal) {
        return findShownSection (section, shown, refusal);
    };
    songRow->onFindEntry
        = [this] (int slot, const Dravo::PatternData& shown, const juce::String& refusal) { return findShownEntry (slot, shown, refusal); };

    // The button has toggled itself already; the timer keeps it in step with the Section parameter.
    autoAdvanceButton.onClick = [this] { autoAdvanceToggled (autoAdvanceButton.getToggleState()); };
}

// Pushes the active section's chain into the song row, keeps the selected slot inside that chain,
// then refreshes the section strip and the edited markers, so one call brings every song view in
// line with the live model.
void DravoAudioProcessorEditor::refreshSongRow()
{
    if (songRow == nullptr)
        return;

    // A section never shows an empty chain: it gets the Init pattern, which the grid then shows.
    auto chain = dravo.liveModel.getActiveSectionPatterns();
    if (chain.patterns.empty())
    {
        // The Init pattern is loaded as the live pattern before it is stored as the section's only
        // entry, and slot 0 becomes the selection under the same lock the undo code takes for the
        // selected slot.
        const auto init = makeInitPattern();
        chain.patterns.push_back (init);
        dravo.liveModel.loadPattern (init);
        dravo.liveModel.setActiveSectionPatterns (chain);
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedChainSlot = 0;
    }

    songRow->setChain (chain);
    const int selected = readSelectedChainSlot();
    // With a chain of two entries, a selected slot of -1 or 2 loads entry 0 instead; a slot of 0
    // or 1 is only highlighted again.
    if (selected < 0 || selected >= (int) chain.patterns.size())
        loadSlotPattern (0, true, false, true, false);
    else
        songRow->setSelectedSlot (selected);

    refreshSectionStrip();
    refreshEditedIndicators();
}

// The grid shows a chain entry without touching the edit state or the Section parameter: the
// timer's following of the host's playhead.
void DravoAudioProcessorEditor::buildDialogs()
{
    // The help, support and welcome cards are all added hidden. Contact Support hides help and
    // opens support over the whole canvas, and closing support shows help again in front, so at
    // most one of the two is visible.
    helpDialog = std::make_unique<HelpComponent>();
    helpDialog->setComponentID ("dravo-help");
    helpDialog->setMcpInstanceId (dravo.getMcpInstanceId());
    helpDialog->onClose = [this] { helpDialog->setVisible (false); };
    helpDialog->onContactSupport = [this] {
        helpDialog->setVisible (false);
        if (supportDialog == nullptr)
            return;
        supportDialog->setBounds (0, 0, canvasWidth, canvasHeight);
        supportDialog->open ({});
    };
    helpDialog->onConsentChanged = [this] (bool consented) {
        dravo.telemetryClient.setEnabled (consented);
        // Shows what was stored, which may differ from what was asked.
        helpDialog->setConsentEnabled (dravo.telemetryClient.isEnabled());
        // A heartbeat is asked for only when consent was given; withdrawing consent sends nothing.
        if (consented)
            dravo.telemetryClient.requestHeartbeat();
    };
    addChildComponent (*helpDialog);

    const auto& telemetry = dravo.telemetryClient.getConfig();
    zavrok::SupportDialog::Config supportConfig;
    supportConfig.productId = "dravo";
    supportConfig.productName = "Dravo";
    supportConfig.version = telemetry.version;
    supportConfig.pluginFormat = telemetry.pluginFormat;
    supportDialog = std::make_unique<zavrok::SupportDialog> (supportConfig);
    supportDialog->setComponentID ("dravo-support");
    supportDialog->getProjectJson = [this] { return makeSupportSnapshot(); };
    // The support card learns of a problem with the project from the portable export, the same
    // data the snapshot is built from.
    supportDialog->getProjectJsonProblem = [this] { return describeInvalidProject (dravo.exportPortableProject()); };
    supportDialog->onClose = [this] {
        if (helpDialog == nullptr)
            return;
        helpDialog->setVisible (true);
        helpDialog->toFront (true);
    };
    addChildComponent (*supportDialog);

    zavrok::WelcomeDialog::Config welcomeConfig;
    welcomeConfig.introText = welcomeText;
    welcomeDialog = std::make_unique<zavrok::WelcomeDialog> (dravo.telemetryClient, welcomeConfig);
    welcomeDialog->setComponentID ("dravo-welcome");
    // The help card's consent box is set from what the client stored, not from the welcome card's
    // answer.
    welcomeDialog->onContinue = [this] (bool consented) {
        if (helpDialog != nullptr)
            helpDialog->setConsentEnabled (dravo.telemetryClient.isEnabled());
        if (consented)
            dravo.telemetryClient.requestHeartbeat();
    };
    addChildComponent (*welcomeDialog);
}

void DravoAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the update checker's broadcasts are handled; any other source is ignored.
    if (source == &dravo.updateChecker)
        showUpdateNotice();
}

// Restyles the help button and fills the help card from the update checker's current answer. With
// an update it shows "!" on the pink colours and gives the help card the version and download
// link; without one it puts back "?", the palette colours and empty update info.
void DravoAudioProcessorEditor::showUpdateNotice()
{
    const bool available = dravo.updateChecker.isUpdateAvailable();

    if (helpButton != nullptr)
    {
        helpButton->setButtonText (available ? "!" : "?");
        helpButton->setColour (juce::TextButton::buttonColourId, available ? juce::Colour (updateButton) : EditorPalette::surface);
        helpButton->setColour (juce::TextButton::buttonOnColourId,
                               available ? juce::Colour (updateButtonOn) : EditorPalette::raisedSurface);
        // Dark text on the pink button, the usual text colour otherwise, for both toggle states.
        const auto textColour = available ? EditorPalette::windowBackground : EditorPalette::text;
        helpButton->setColour (juce::TextButton::textColourOffId, textColour);
        helpButton->setColour (juce::TextButton::textColourOnId, textColour);
        helpButton->setTooltip (available ? "Update available - open Help & Privacy" : "Open Help & Privacy dialog");
    }

    if (helpDialog != nullptr)
    {
        if (available)
            helpDialog->setUpdateInfo (dravo.updateChecker.getLatestVersion(), dravo.updateChecker.getDownloadUrl());
        else
            helpDialog->setUpdateInfo ({}, {});
    }
}

void DravoAudioProcessorEditor::showTransientStatus (const juce::String& text, juce::Colour colour)
{
    // The status stays until this deadline: a counter of 10000 gives 12000, after which the status
    // line no longer keeps this text.
    transientStatusUntilMs = juce::Time::getMillisecondCounter() + transientMs;
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
}

// Reads the exported clip into memory and hands the bytes to the save controller with a suggested
// name and a styled dialog; a file that cannot be read ends here with an error status and no
// dialog.
void DravoAudioProcessorEditor::saveMidiClip (const juce::File& clip, const juce::String& label)
{
    juce::MemoryBlock bytes;
    if (! clip.loadFileAsData (bytes))
    {
        showStatusMessage ("Could not prepare MIDI clip for saving.", true);
        return;
    }

    // The file's own name: the exported clip lives in a folder of its own under the exports folder.
    const auto suggestedName = "Dravo-" + clip.getFileName();

    zavrok::MidiFileSaveController::DialogStyle style ("Dravo / " + label);
    // The colours are given by position, so their order must follow the order of the style's
    // colour fields.
    style.colours = { EditorPalette::argb::card,
                      EditorPalette::argb::windowBackground,
                      EditorPalette::argb::surface,
                      EditorPalette::argb::text,
                      EditorPalette::argb::subtext,
                      EditorPalette::argb::mutedOutline,
                      EditorPalette::argb::teal,
                      EditorPalette::argb::red,
                      EditorPalette::argb::windowBackground,
                      EditorPalette::argb::surface,
                      EditorPalette::argb::teal };

    midiFileSaveController.save (
        *this, std::move (bytes), suggestedName, "Pattern", style,
        [window = juce::Component::SafePointer<DravoAudioProcessorEditor> (this)] (zavrok::MidiFileSaveController::Result result) {
            // A cancelled save shows no status at all.
            if (window == nullptr || result.status == zavrok::MidiFileSaveController::cancelled)
                return;
            // Every other result is described in the status line, and is shown as an error only
            // when the save failed.
            window->showStatusMessage (zavrok::MidiFileSaveController::describeResult (result, "Pattern"),
                                       result.status == zavrok::MidiFileSaveController::failed);
        });
}
