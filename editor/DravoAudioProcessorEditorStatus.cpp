// The 33 ms refresh, the status line and the hover hints.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"
#include "kit/settings/SettingsStore.h"
#include "views/EditorPalette.h"
#include "views/SongPlayheadDisplay.h"

namespace
{
constexpr juce::uint32 transientMs = 2000;
constexpr juce::uint32 mcpNoticeMs = 2500;
// A sentence that names a file and a reason: long enough to be read.
constexpr juce::uint32 cannotRunNoticeMs = 8000;

const char* const rowShortNames[] = { "Kick", "Snare", "Drum 1", "Drum 2", "Closed Hat", "Open Hat" };
static_assert (std::size (rowShortNames) == Dravo::numInstrumentRows, "a name for each row");

const char* const gridHint = "Alt-drag Chance (5%) | Click Normal \xc2\xb7 Ctrl Calm \xc2\xb7 Shift Accent \xc2\xb7 Right-click Remove "
                             "\xc2\xb7 Ctrl Right-click Revert \xc2\xb7 Scroll Ratchet";

// Millisecond-counter differences wrap with the counter.
juce::uint32 elapsedSince (juce::uint32 now, juce::uint32 then) { return now - then; }
bool isBefore (juce::uint32 now, juce::uint32 deadline) { return (juce::int32) (now - deadline) < 0; }
} // namespace

// Said once in the process, in the first window on screen when it is known, whichever host opened
// it and however late it becomes known (an instance made off the message thread starts its bridge
// at its first tick; a host may make a view it never shows): settings that no opening can read or
// keep (a lock file its folder cannot protect), instead of a window that silently forgets its
// scale and the welcome card; an MCP bridge that cannot start (its folders cannot be made or kept
// here), instead of an assistant that never finds the instance. One at a time, each once the line
// is free.
void DravoAudioProcessorEditor::sayWhatCannotRun()
{
    static std::atomic<bool> bridgeProblemSaid { false };

    if (! isShowing())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (transientStatusUntilMs != 0 && isBefore (now, transientStatusUntilMs))
        return;

    juce::String notice;
    if (const auto why = zavrok::SettingsStore::takeProblemToReport(); why.isNotEmpty())
        notice = "Status: Settings cannot be kept - " + why;
    else if (auto* bridge = dravo.mcpBridge.get(); bridge != nullptr && ! bridge->isStarted() && ! bridgeProblemSaid.load())
        if (const auto failure = bridge->getLastError(); failure.isNotEmpty() && ! bridgeProblemSaid.exchange (true))
            notice = "Status: Assistants cannot reach Dravo - " + failure;
    if (notice.isEmpty())
        return;

    showTransientStatus (notice, EditorPalette::peach);
    transientStatusUntilMs = now + cannotRunNoticeMs;
}

void DravoAudioProcessorEditor::timerCallback()
{
    sayWhatCannotRun();

    if (kitEditor != nullptr)
        kitEditor->poll();

    if (const auto count = dravo.stateChangeCounter.load(); count != lastStateChangeCount)
    {
        lastStateChangeCount = count;
        refreshFromProcessor();
    }

    if (const auto count = dravo.kitChangeCounter.load(); count != lastProfileChangeCount)
    {
        lastProfileChangeCount = count;
        followKitChange();
    }

    const bool playing = dravo.hostPlaying.load();

    updateProjectDirtyState (false);

    followHostMoves();

    // Auto-Advance is the section parameter's last choice, after the sections.
    const bool autoAdvance = dravo.sectionParameter != nullptr && dravo.sectionParameter->getIndex() >= dravo.liveModel.getNumSections();
    autoAdvanceButton.setToggleState (autoAdvance, juce::dontSendNotification);
    if (autoAdvance)
        followPlayhead (playing);
    else
        followedSection = followedSlot = -1;

    juce::String stripHint, rowHint;
    if (anyOverlayVisible())
    {
        hoverHint.clear();
        sectionStrip->clearHover();
        songRow->clearHover();
    }
    else
    {
        stripHint = sectionStrip->getHoverText();
        rowHint = songRow->getHoverText();
    }

    const auto now = juce::Time::getMillisecondCounter();
    const auto stamp = dravo.changeStampMs.load();
    bool edited = false;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        edited = dravo.projectEdited;
    }

    if (transientStatusUntilMs != 0 && isBefore (now, transientStatusUntilMs))
    {
        // A transient message keeps its text and colour until its deadline.
        statusLabel.setBounds (statusArea);
        statusLabel.setMouseCursor (juce::MouseCursor::NormalCursor);
        statusLabel.setTooltip ({});
    }
    else if (stamp != 0 && elapsedSince (now, stamp) < mcpNoticeMs)
        showStatusText ("Status: Updated by Zavrok MCP", EditorPalette::teal);
    else if (const auto hint = hoverHint.isNotEmpty() ? hoverHint : stripHint.isNotEmpty() ? stripHint : rowHint; hint.isNotEmpty())
        showStatusText (hint, EditorPalette::subtext);
    else if (edited)
        showStatusText ("Status: Project edited - Write or Revert", EditorPalette::peach);
    else
        placeStatusLabelIdle();

    updateMuteButtonIcons();
    syncFillModeButton();

    const auto reading = readSongPlayhead (dravo);
    showChainPlayhead (*songRow, reading, dravo.liveModel.getActiveSectionIndex());
    showSectionPlayhead (*sectionStrip, reading);
}

void DravoAudioProcessorEditor::placeStatusLabelIdle()
{
    statusLabel.setBounds (0, 0, 0, 0);
    statusLabel.setText ({}, juce::dontSendNotification);
    if (! statusLabel.coloursKept)
    {
        statusLabel.setColour (juce::Label::textColourId, EditorPalette::subtext);
        statusLabel.coloursKept = true;
    }
    statusLabel.setMouseCursor (juce::MouseCursor::NormalCursor);
    statusLabel.setTooltip ({});
}

void DravoAudioProcessorEditor::followHostMoves()
{
    // The host chose a section, or moved a knob: the song's active section and its knobs follow.
    dravo.followHostSection();

    // The host moved "Section" onto or off Auto-Advance: the song's mode follows, so that a save
    // and an assistant hold what plays; the host's choice is no edit and no undo step.
    if (const auto mode = dravo.takeSectionModeChange())
        storeHostMove ([this, mode] {
            auto song = dravo.liveModel.getSectionedProject();
            song.normalise();
            song.sectionPlaybackMode = *mode;
            dravo.liveModel.setSectionedProject (song);
        });
}

// Under Auto-Advance the window shows the section and slot that play: they become the active
// section and the selected slot, and the grid shows that slot's pattern.
void DravoAudioProcessorEditor::followPlayhead (bool playing)
{
    const int section = playing ? dravo.playheadSection.load() : -1;
    const int slot = playing ? dravo.playheadSlot.load() : -1;
    if (section < 0 || slot < 0)
    {
        followedSection = followedSlot = -1;
        return;
    }

    if (section == followedSection && slot == followedSlot)
        return;

    followedSection = section;
    followedSlot = slot;

    showSectionOfHost (section, slot);
}

// In "loopSection" the host's Section chose the section: the window shows its first slot, as the
// tabs do for a click, but the knobs are the processor's to move and the host's choice is no edit.
void DravoAudioProcessorEditor::showSectionChosenByHost (int section) { showSectionOfHost (section, 0); }

void DravoAudioProcessorEditor::showSectionOfHost (int section, int slot)
{
    const auto song = dravo.liveModel.getSectionedProject();
    if (section >= (int) song.sections.size() || slot >= (int) song.sections[(size_t) section].sequence.patterns.size())
        return;

    // Pending grid edits go into the song before the selection moves. The knobs do not: following
    // leaves them as they are, so they still hold the section the window left, and stored here
    // they would be written over the one it leaves next (the host's automation then rewrote the
    // musician's sections, and told the host so).
    if (isProjectEdited())
    {
        beginProjectEdit();
        storeLivePatternInChain (false);
        updateProjectEditedState();
    }

    // Where the window looks follows the host's playhead: no news for the host, and no edit: the
    // saved project that held the song before still holds it.
    dravo.changeFollowingHost ([&] {
        bool moved = false;
        // Carried into the history too: the host's choice is where every step had the section before.
        storeHostMove ([&] { moved = dravo.liveModel.setActiveSectionIndex (section); });
        if (! moved)
            return;

        const bool edited = isProjectEdited();
        {
            const juce::ScopedLock stateLock (dravo.editorStateLock);
            dravo.selectedPatternIndex = -1;
            dravo.selectedChainSlot = slot;
            dravo.selectedSectionName = dravo.liveModel.getSectionName (section);
        }

        refreshSongRow();
        // Following leaves the fill, the knobs and the audio thread's slot as they are.
        loadSlotPattern (slot, false, edited, false, true);
        refreshSectionStrip();
        refreshEditedIndicators();

        // What the window shows now is the present the next action is measured against: the
        // move is no step of its own.
        if (hasUndoPresent)
        {
            auto shown = captureUndoState();
            if (shown.project.sections == undoPresent.project.sections
                && shown.project.sectionPlaybackMode == undoPresent.project.sectionPlaybackMode)
            {
                shown.sectionChoice = shown.sectionChoice >= 0 ? shown.sectionChoice : undoPresent.sectionChoice;
                undoPresent = std::move (shown);
            }
        }
    });
}

bool DravoAudioProcessorEditor::anyOverlayVisible() const
{
    for (const auto* overlay : coveringChildren())
        if (overlay != nullptr && overlay->isVisible())
            return true;

    return false;
}

void DravoAudioProcessorEditor::showStatusText (const juce::String& text, juce::Colour colour)
{
    statusLabel.setBounds (statusArea);
    statusLabel.setInterceptsMouseClicks (false, false);
    statusLabel.setMouseCursor (juce::MouseCursor::NormalCursor);
    statusLabel.setTooltip ({});
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
}

void DravoAudioProcessorEditor::showStatusMessage (const juce::String& message, bool isError)
{
    transientStatusUntilMs = juce::Time::getMillisecondCounter() + transientMs;
    statusLabel.setText ("Status: " + message, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, isError ? EditorPalette::red : EditorPalette::teal);
}

juce::String DravoAudioProcessorEditor::hintFor (const juce::Component* component)
{
    if (component == nullptr)
        return hoverHint;

    if (component == helpButton.get())
        return dravo.updateChecker.isUpdateAvailable() ? "Update available - open Help & Privacy" : "Open Help & Privacy dialog";
    if (component == projectsButton.get())
        return "Save, load, or delete local projects";
    if (component == jsonButton.get())
        return "Import or export project and pattern JSON";
    if (component == &patternsLabel)
        return "Patterns form this section's chain: played left to right, including each pattern's repeats";
    if (component == writeButton.get())
        return "Write the edited section";
    if (component == revertButton.get())
        return "Revert the section changes";
    if (component == &autoAdvanceButton)
        return "Auto-Advance: Follow the DAW playhead through Sections; the last returns to the first";
    if (component == voiceExportToggle.get())
        return showVoiceExports ? "Hide individual voice exports" : "Show individual voice exports";
    if (component == &kitButton)
        return "Browse MIDI kits, then choose Load kit or Edit kit";
    for (size_t k = 0; k < knobs.size(); ++k)
        if (component == &knobs[k].slider)
            return SongMode::sectionKnobs[k].hoverText;

    for (int row = 0; row < muteButtons.size(); ++row)
        if (component == muteButtons[row])
            return juce::String (rowShortNames[row])
                + (parameterValue (Dravo::ParameterIds::mutes[row], 0.0f) > 0.5f ? " [MUTED]" : " - click to mute");

    if (component == &drumGrid)
    {
        const auto tip = drumGrid.getTooltip();
        return tip.isNotEmpty() ? tip : juce::String (juce::CharPointer_UTF8 (gridHint));
    }

    return hoverHint;
}

void DravoAudioProcessorEditor::mouseEnter (const juce::MouseEvent& event)
{
    hoverHint = hintFor (event.eventComponent);
    // A transient message keeps the line until its deadline, also when the pointer moves on (the
    // view under it after a click that closed an overlay, for one); the hint shows after it.
    const bool transientShowing = transientStatusUntilMs != 0 && isBefore (juce::Time::getMillisecondCounter(), transientStatusUntilMs);
    if (hoverHint.isNotEmpty() && ! transientShowing)
        showStatusText (hoverHint, EditorPalette::subtext);
}

void DravoAudioProcessorEditor::mouseExit (const juce::MouseEvent&) { hoverHint.clear(); }
