// Section and chain actions: what the section strip, the song row and the Auto-Advance toggle do to
// the song, the drag of a chain entry onto the strip, and the strip's refresh. Message thread only.
// The song is edited on a copy and stored back through the live model; the audio thread learns of a
// changed chain through playheadSlot = -1, of a queued section through queuedSectionId and of a
// playback mode through requestedPlaybackMode, which it takes at its next block.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostParameterMove.h"
#include "views/EditorPalette.h"
#include "views/PatternHelpers.h"

namespace
{
constexpr int ghostWidth = 124;

bool isIndexOf (int index, size_t size) { return index >= 0 && (size_t) index < size; }

// The active index of a normalised song, clamped into its sections.
int clampedActive (const SongMode::SectionedProject& song)
{
    return song.sections.empty() ? 0 : juce::jlimit (0, (int) song.sections.size() - 1, song.activeSectionIndex);
}

SongMode::Section sectionLike (const SongMode::Section& source, const juce::String& name, const Dravo::PatternData& pattern)
{
    SongMode::Section section;
    section.name = name;
    section.knobs = source.knobs;
    section.repeatCount = 1;
    section.sequence.patterns.push_back (pattern);
    return section;
}

// Takes a section out of a song of two or more; the one after it becomes active, or the one before
// when it was the last.
void removeSection (SongMode::SectionedProject& song, int index)
{
    song.sections.erase (song.sections.begin() + index);
    song.activeSectionIndex = juce::jmin (index, (int) song.sections.size() - 1);
}

// Moves the Section parameter to a step as a host records a user's move, when it stands elsewhere.
void setSectionParameterIndex (SectionParameter& parameter, int index)
{
    HostParameterMove::toNormalised (parameter, parameter.valueForIndex (index));
}
} // namespace

void DravoAudioProcessorEditor::refreshSectionStrip()
{
    auto name = activeSectionName().trim();
    if (name.isEmpty())
        name = "Section 1";
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedSectionName = name;
    }

    if (sectionStrip == nullptr)
        return;

    // The strip keeps its playing mark while it still names a section and drops its hover, drag
    // and drop highlight.
    sectionStrip->setProject (dravo.liveModel.getSectionedProject());
    sectionStrip->setActiveSection (sectionWithUnwrittenEdits());
}

juce::String DravoAudioProcessorEditor::activeSectionName()
{
    return dravo.liveModel.getSectionName (dravo.liveModel.getActiveSectionIndex());
}

void DravoAudioProcessorEditor::rememberActiveSectionName()
{
    const auto name = activeSectionName();
    const juce::ScopedLock stateLock (dravo.editorStateLock);
    dravo.selectedSectionName = name;
}

// The slot is selected with no library pattern, and the audio thread starts the changed chain
// again from its next block instead of playing on from a slot that may no longer exist.
void DravoAudioProcessorEditor::showChangedSong (int slot, const juce::String& sectionName, bool resetHistory)
{
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedPatternIndex = -1;
        dravo.selectedChainSlot = slot;
        dravo.selectedSectionName = sectionName;
    }
    dravo.playheadSlot.store (-1);

    refreshSongRow();
    loadSlotPattern (slot, true, true, resetHistory, false);
    refreshSectionStrip();
}

// A pattern that came from the library keeps its browser entry marked where it lands.
void DravoAudioProcessorEditor::selectLibraryPatternOf (const Dravo::PatternData& pattern)
{
    const int index = findLibraryPatternIndex (dravo.liveModel, pattern);
    const juce::ScopedLock stateLock (dravo.editorStateLock);
    dravo.selectedPatternIndex = index;
}

//==================================================================================================
// Sections

void DravoAudioProcessorEditor::sectionClicked (int section)
{
    // The host's moves not yet followed go first into the sections they were made in (the knobs
    // into the one that played, the choice and the knobs moved with it into the one chosen): the
    // click then moves the knobs to the clicked section's own, which would take their place.
    followHostMoves();

    auto* parameter = dravo.sectionParameter;
    const bool autoAdvance = parameter != nullptr && parameter->getIndex() >= dravo.liveModel.getNumSections();

    if (section == dravo.liveModel.getActiveSectionIndex())
    {
        refreshSectionStrip();
        return;
    }

    commitLiveEdits();
    // The section that plays: "Section" stays on it while a clicked one waits its turn.
    const int played = parameter != nullptr ? parameter->getIndex() : -1;
    if (! dravo.liveModel.setActiveSectionIndex (section))
        return;

    // While the host plays, the audio thread queues the clicked section behind the one that plays,
    // by identity, so the change lands on a section boundary; "Section" and the knobs stay with
    // what plays until it starts there (the audio thread moves them then). Clicking the playing
    // section takes a queue back. Stopped, the click chooses at once. Under Auto-Advance playback
    // follows the host and nothing is asked.
    const bool queues = ! autoAdvance && parameter != nullptr && dravo.hostPlaying.load();
    bool waits = false, cancelsQueue = false;
    if (! autoAdvance)
    {
        const auto song = dravo.liveModel.getSectionedProject();
        waits = queues && section != played && isIndexOf (section, song.sections.size());
        cancelsQueue = queues && section == played && dravo.queuedSectionId.load() != 0;
        dravo.queuedSectionBasis.store (played);
        dravo.queuedSectionId.store (waits ? song.sections[(size_t) section].id : 0);
    }

    const auto name = dravo.liveModel.getSectionName (section);
    if (dravo.hostPlaying.load())
        showTransientStatus (autoAdvance        ? "Status: Editing Section: " + name + "; playback follows the DAW"
                                 : cancelsQueue ? "Status: Queue cancelled: " + name + " plays on"
                                 : waits        ? "Status: Queued: " + name + " after the current section"
                                                : "Status: Playing: " + name,
                             EditorPalette::teal);

    bool edited = false;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedPatternIndex = -1;
        dravo.selectedChainSlot = 0;
        dravo.selectedSectionName = name;
        edited = dravo.projectEdited;
    }
    if (! autoAdvance)
        dravo.playheadSlot.store (-1);

    refreshSongRow();
    loadSlotPattern (0, ! queues, edited, true, autoAdvance, queues);
    refreshSectionStrip();
    refreshEditedIndicators();
}

void DravoAudioProcessorEditor::autoAdvanceToggled (bool autoAdvance)
{
    recordPlaybackModeEdit (autoAdvance);
    sendPlaybackMode (autoAdvance);
    showTransientStatus (autoAdvance ? "Status: Following the DAW playhead through Sections" : "Status: This section will repeat",
                         EditorPalette::teal);
}

// The musician's Auto-Advance click is an edit like any other: the song before it is the baseline
// that Revert returns to, toggling back makes the project clean again, and it is an undo step of
// its own (grid and knob edits before it are recorded first, so one Ctrl+Z takes back the mode
// alone). The host's "Section" moving the mode is stored as the host's move instead (the timer).
void DravoAudioProcessorEditor::recordPlaybackModeEdit (bool autoAdvance)
{
    commitLiveEdits();
    pushUndoState();
    beginProjectEdit();

    auto song = dravo.liveModel.getSectionedProject();
    song.sectionPlaybackMode = autoAdvance ? SongMode::advanceSections : SongMode::loopSection;
    dravo.liveModel.setSectionedProject (song);

    updateProjectEditedState();
    pushUndoState();
}

// Playback follows the Section parameter; after the song was replaced by an undo step or a Revert
// the parameter goes where the song's mode says, so the button, what plays and what a save stores
// agree.
void DravoAudioProcessorEditor::sendPlaybackModeOfSong (int sectionChoice)
{
    const bool advance = dravo.liveModel.getSectionedProject().sectionPlaybackMode == SongMode::advanceSections;
    if (dravo.sectionParameter != nullptr && advance != (dravo.sectionParameter->getIndex() >= dravo.liveModel.getNumSections()))
        sendPlaybackMode (advance, sectionChoice);
}

// The audio thread and the host hear of the playback mode through the Section parameter, whose last
// step is "Auto-Advance"; leaving it selects the section that plays, or the one the tabs show when
// nothing plays, so that the button, the tabs and playback agree. A played section the song no
// longer holds (it was replaced, the audio thread has not played it yet) would be Auto-Advance.
// Leaving it for another section than the one that plays (an undo or Revert of the Auto-Advance
// click goes back to the section chosen before it) chooses that section: it plays from the next
// block, as the host's choice does, so no mode request goes with it (one would keep the section
// that plays looping, and the audio thread would then move "Section" and the knobs to it).
void DravoAudioProcessorEditor::sendPlaybackMode (bool autoAdvance, int sectionChoice)
{
    auto* parameter = dravo.sectionParameter;
    if (parameter == nullptr)
    {
        dravo.requestedPlaybackMode.store (autoAdvance ? 1 : 0);
        return;
    }

    const int count = dravo.liveModel.getNumSections();
    const int played = dravo.playheadSection.load();
    const int shown = juce::jmax (dravo.liveModel.getActiveSectionIndex(), 0);
    const int target = autoAdvance                      ? count
        : (sectionChoice >= 0 && sectionChoice < count) ? sectionChoice
        : (played >= 0 && played < count)               ? played
                                                        : shown;
    const bool choosesAnother = ! autoAdvance && played >= 0 && target != played;
    dravo.requestedPlaybackMode.store (choosesAnother ? -1 : autoAdvance ? 1 : 0);
    setSectionParameterIndex (*parameter, target);
}

// The window stores a song after which "Section" chooses its active section. While a section
// loops, both reach the audio thread in one moment, so that no block plays the section that stands
// at the old step's place in the new song. Otherwise the step is read against the section count, so
// a song with fewer or more sections can turn the step that chose a section into Auto-Advance or
// the reverse: the window's refresh would take that for the host's switch and record it as a mode
// edit, and the audio thread would play it. The parameter moves first, to a value that means the
// same before and after: Auto-Advance to its last step, a section that goes to the section the
// song will show.
void DravoAudioProcessorEditor::storeSong (const SongMode::SectionedProject& song)
{
    auto* parameter = dravo.sectionParameter;
    if (parameter == nullptr)
    {
        dravo.liveModel.setSectionedProject (song);
        return;
    }
    const int count = dravo.liveModel.getNumSections();
    const bool advances = parameter->getIndex() >= count;
    if (! advances && song.sectionPlaybackMode != SongMode::advanceSections)
    {
        DravoAudioProcessor::SongHandOver handOver;
        handOver.section = [parameter, active = clampedActive (song)] { return parameter->valueForIndex (active); };
        handOver.sectionFollowed = true; // as the window's choice of a tab is
        dravo.handOverSong (song, handOver);
        return;
    }
    const int nextCount = juce::jmax (1, (int) song.sections.size());
    if (advances != (parameter->indexForSectionCount (nextCount) >= nextCount))
        setSectionParameterIndex (*parameter, advances ? count : clampedActive (song));
    dravo.liveModel.setSectionedProject (song);
}

void DravoAudioProcessorEditor::setSectionRepeat (int section, int passes)
{
    commitLiveEdits();
    auto song = dravo.liveModel.getSectionedProject();
    if (! isIndexOf (section, song.sections.size()))
        return;

    beginProjectEdit();
    song.sections[(size_t) section].repeatCount = juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, passes);
    dravo.liveModel.setSectionedProject (song);
    refreshSectionStrip();
    updateProjectEditedState();
    pushUndoState();
}

void DravoAudioProcessorEditor::moveSection (int from, int insertIndex)
{
    followHostMoves(); // as for a tab
    commitLiveEdits();
    auto song = dravo.liveModel.getSectionedProject();
    const int count = (int) song.sections.size();
    if (count < 2 || from < 0 || from >= count)
    {
        refreshSectionStrip();
        return;
    }

    int to = juce::jlimit (0, count, insertIndex);
    if (from < to)
        --to;
    to = juce::jlimit (0, count - 1, to);
    if (to == from)
    {
        // Dropped where it was: no edit begins, the baselines stay.
        refreshSectionStrip();
        return;
    }

    beginProjectEdit();
    slotBaselines.clear();

    int active = clampedActive (song);
    // While a queued section waits, Section names the one that plays: it stays on that one.
    const int played = dravo.sectionOfKnobs (song);
    const auto playedId = played != active ? song.sections[(size_t) played].id : 0;
    auto moving = song.sections[(size_t) from];
    song.sections.erase (song.sections.begin() + from);
    song.sections.insert (song.sections.begin() + to, std::move (moving));
    if (from == active)
        active = to;
    else if (from < to && from < active && to >= active)
        --active;
    else if (to < from && active < from && active >= to)
        ++active;

    song.activeSectionIndex = active;
    // Looping, Section chooses the section that plays: it moves with it to its new step, once; while
    // a clicked tab waits, with the song, so that no block takes it for a choice.
    int chosen = active;
    for (size_t k = 0; k < song.sections.size() && playedId != 0; ++k)
        if (song.sections[k].id == playedId)
            chosen = (int) k;
    const bool looping = dravo.sectionParameter != nullptr && song.sectionPlaybackMode != SongMode::advanceSections;
    if (looping && playedId != 0)
        dravo.handOverSong (song, chosen);
    else
    {
        dravo.liveModel.setSectionedProject (song);
        if (looping && dravo.sectionParameter->getIndex() != chosen)
            setSectionParameterIndex (*dravo.sectionParameter, chosen);
    }
    rememberActiveSectionName();
    dravo.playheadSlot.store (-1);
    refreshSectionStrip();
    updateProjectEditedState();
    pushUndoState();
}

void DravoAudioProcessorEditor::addSection()
{
    followHostMoves(); // as for a tab
    commitLiveEdits();
    auto song = dravo.liveModel.getSectionedProject();
    beginProjectEdit();

    const auto name = "Section " + juce::String ((int) song.sections.size() + 1);
    const auto source = song.sections.empty() ? SongMode::Section() : song.sections[(size_t) clampedActive (song)];
    song.sections.push_back (sectionLike (source, name, makeInitPattern()));
    const int added = (int) song.sections.size() - 1;
    song.activeSectionIndex = added;
    storeSong (song);

    showChangedSong (0, name, false);
    updateProjectEditedState();
    pushUndoState();

    // The choice that follows replaces the placeholder; both then undo as one step.
    pendingChooseSnapshot = captureUndoState();
    pendingChooseSection = added;
    openPatternBrowser (PatternChoice::pendingSection, getSectionPatternIndex (added), "Choose One Pattern");
}

void DravoAudioProcessorEditor::renameSection (int section)
{
    const auto song = dravo.liveModel.getSectionedProject();
    if (chainNameOverlay == nullptr || ! isIndexOf (section, song.sections.size()))
        return;

    auto current = song.sections[(size_t) section].name.trim();
    if (current.isEmpty())
        current = "Section " + juce::String (section + 1);

    // The song may change while the dialog is open (the host, the MCP bridge): the answer renames
    // the section it was asked for, wherever it is now, or nothing.
    chainNameOverlay->onNameEntered = [this, asked = SongTarget::section (song, section)] (const juce::String& text) {
        const auto name = text.trim();
        if (name.isEmpty())
            return;
        const int found = asked.findSection (dravo.liveModel.getSectionedProject());
        if (found < 0)
        {
            showTransientStatus ("Status: The sections changed - nothing renamed", EditorPalette::peach);
            return;
        }

        commitLiveEdits();
        beginProjectEdit();
        auto edited = dravo.liveModel.getSectionedProject();
        edited.sections[(size_t) found].name = name;
        dravo.liveModel.setSectionedProject (edited);
        if (found == dravo.liveModel.getActiveSectionIndex())
        {
            const juce::ScopedLock stateLock (dravo.editorStateLock);
            dravo.selectedSectionName = name;
        }
        refreshSectionStrip();
        updateProjectEditedState();
        pushUndoState();
    };
    chainNameOverlay->showRename ("Rename Section", "Rename", "SECTION NAME", current);
}

void DravoAudioProcessorEditor::duplicateSection (int section)
{
    followHostMoves(); // as for a tab
    commitLiveEdits();
    auto song = dravo.liveModel.getSectionedProject();
    if (! isIndexOf (section, song.sections.size()))
        return;

    beginProjectEdit();
    slotBaselines.clear();

    auto copy = song.sections[(size_t) section];
    copy.id = 0; // another section: the song gives it an id of its own
    if (copy.sequence.patterns.empty())
        copy.sequence.patterns.push_back (makeInitPattern());
    const auto name = copy.name;
    song.sections.insert (song.sections.begin() + section + 1, std::move (copy));
    song.activeSectionIndex = section + 1;
    storeSong (song);

    // The history stays: the copy is one step, taken back by one Ctrl+Z like any other.
    showChangedSong (0, name, false);
    updateProjectEditedState();
    pushUndoState();
}

void DravoAudioProcessorEditor::chooseOnePatternForSection (int section)
{
    commitLiveEdits();
    if (! isIndexOf (section, (size_t) dravo.liveModel.getNumSections()))
        return;

    pendingChooseSection = section;
    pendingChooseSnapshot.reset();
    openPatternBrowser (PatternChoice::pendingSection, getSectionPatternIndex (section), "Choose One Pattern");
}

void DravoAudioProcessorEditor::deleteSection (int section)
{
    commitLiveEdits();
    const auto song = dravo.liveModel.getSectionedProject();
    if (! isIndexOf (section, song.sections.size()))
        return;

    if (song.sections.size() < 2)
    {
        showTransientStatus ("Status: Cannot delete the last section", EditorPalette::peach);
        return;
    }

    if (confirmationOverlay == nullptr)
        return;

    confirmationOverlay->show ("Delete Section", "Delete \"" + song.sections[(size_t) section].name + "\" and its patterns?",
                               "Delete Section", [this, asked = SongTarget::section (song, section)] { deleteSectionConfirmed (asked); });
}

// The song may have changed while the question was open: only the section that was asked about
// goes, wherever it is now, and never the last one.
void DravoAudioProcessorEditor::deleteSectionConfirmed (const SongTarget& asked)
{
    // Found before pending edits are stored, which may change the active chain but no index; the
    // host's moves not yet followed go first into their sections, as for a tab.
    followHostMoves();
    const int section = asked.findSection (dravo.liveModel.getSectionedProject());
    if (dravo.liveModel.getNumSections() < 2 || section < 0)
    {
        showTransientStatus ("Status: The sections changed - nothing deleted", EditorPalette::peach);
        return;
    }

    commitLiveEdits();
    auto song = dravo.liveModel.getSectionedProject();
    beginProjectEdit();
    slotBaselines.clear();
    removeSection (song, section);
    storeSong (song);

    showChangedSong (0, activeSectionName(), false);
    updateProjectEditedState();
    pushUndoState();
}

int DravoAudioProcessorEditor::findShownSection (int section, const SongMode::Section& shown, const juce::String& refusal)
{
    const auto song = dravo.liveModel.getSectionedProject();
    const int found = SongTarget::section (shown, section).findSection (song);
    if (found < 0)
    {
        showTransientStatus ("Status: The sections changed - " + refusal, EditorPalette::peach);
        return -1;
    }
    // The strip may not show the song yet; what it acts on next comes from the model.
    if (sectionStrip != nullptr && sectionStrip->project.sections != song.sections)
        refreshSectionStrip();
    return found;
}

int DravoAudioProcessorEditor::findShownEntry (int slot, const Dravo::PatternData& shown, const juce::String& refusal)
{
    // The row shows the active chain and knows no section name.
    const int found = SongTarget::entry ({}, shown, slot).findEntryInActiveChain (dravo.liveModel.getSectionedProject(), true);
    if (found < 0)
    {
        showTransientStatus ("Status: The chain changed - " + refusal, EditorPalette::peach);
        return -1;
    }
    syncSongRow();
    return found;
}

void DravoAudioProcessorEditor::syncSongRow()
{
    if (songRow != nullptr && songRow->chain != dravo.liveModel.getActiveSectionPatterns())
        refreshSongRow();
}

//==================================================================================================
// The chain

void DravoAudioProcessorEditor::slotClicked (int slot)
{
    bool same = false, edited = false;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        same = slot == dravo.selectedChainSlot;
        edited = dravo.projectEdited;
    }

    followHostOnShownSection();

    if (same)
    {
        selectSlot (slot);
        openPatternBrowser (slot, -1, "Select Pattern");
    }
    else if (edited)
        selectSlot (slot);
    else
        loadSlotPattern (slot, true, false, true, false);
}

// As for a tab, the host's moves not yet followed go first into their sections. An entry clicked,
// edited or dragged is one of the chain shown: where the host chose another section meanwhile,
// the section shown stays chosen, as it did before the knobs followed. The window goes back as it
// follows the host (no edit, no step of the history, no section queued: what plays follows
// "Section"), and Section and the knobs with it.
void DravoAudioProcessorEditor::followHostOnShownSection()
{
    const int shown = dravo.liveModel.getActiveSectionIndex();
    const int slot = readSelectedChainSlot();
    followHostMoves();
    if (dravo.liveModel.getActiveSectionIndex() == shown || dravo.sectionParameter == nullptr)
        return;

    showSectionOfHost (shown, juce::jmax (0, slot));
    const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
    setSectionParameterIndex (*dravo.sectionParameter, dravo.liveModel.getActiveSectionIndex());
    applySectionKnobs (dravo.liveModel.getActiveSection());
}

void DravoAudioProcessorEditor::beforeChainEdit()
{
    followHostOnShownSection();
    commitLiveEdits();
    beginProjectEdit();
}

void DravoAudioProcessorEditor::chainEdited()
{
    if (songRow == nullptr)
        return;

    const auto chain = songRow->chain;
    if (chain.patterns.empty())
    {
        // The last entry went: the section goes with it, unless it is the only one, which starts
        // again from Init.
        beginProjectEdit();
        auto song = dravo.liveModel.getSectionedProject();
        const int active = clampedActive (song);
        slotBaselines.clear();
        if (song.sections.size() <= 1)
        {
            song.sections[(size_t) active].sequence.patterns = { makeInitPattern() };
        }
        else
        {
            removeSection (song, active);
        }
        storeSong (song);

        showChangedSong (0, activeSectionName(), false);
        updateProjectEditedState();
        pushUndoState();
        return;
    }

    dravo.liveModel.setActiveSectionPatterns (chain);
    rememberActiveSectionName();
    refreshSectionStrip();
    updateProjectEditedState();

    bool edited = false;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        edited = dravo.projectEdited;
    }
    const int selected = songRow->selectedSlot;
    loadSlotPattern (selected >= 0 ? selected : 0, true, edited, false, false);
    dravo.playheadSlot.store (-1);
    pushUndoState();
}

//==================================================================================================
// Dragging a chain entry onto the section strip

void DravoAudioProcessorEditor::hideDragGhost()
{
    if (songRow != nullptr && songRow->externalDragTarget)
    {
        songRow->externalDragTarget = false;
        songRow->repaint();
    }
    if (dragGhost != nullptr && dragGhost->isVisible())
        dragGhost->setVisible (false);
}

juce::Rectangle<int> DravoAudioProcessorEditor::dragGhostArea (const SectionDropTarget& target, juce::Point<int> screenPos) const
{
    const auto strip = contentWrapper.getLocalArea (sectionStrip.get(), sectionStrip->getLocalBounds());
    const auto mouse = contentWrapper.getLocalPoint (nullptr, screenPos);
    const auto layout = sectionStrip->computeTabLayout();
    const int tabWidth = juce::roundToInt (layout.tabWidth);
    const float firstTabX = (float) strip.getX() + layout.firstTabX;
    const auto tabX = [&] (size_t position) {
        return juce::roundToInt (firstTabX + (layout.tabWidth + (float) SectionStripComponent::tabGap) * (float) position);
    };

    juce::Rectangle<int> area (mouse.x - ghostWidth / 2, strip.getY(), ghostWidth, strip.getHeight());
    const auto& visible = layout.visibleSections;
    if (target.kind == SectionDropTarget::sectionTab)
    {
        const auto found = std::find (visible.begin(), visible.end(), target.sectionIndex);
        if (found != visible.end())
            area = { tabX ((size_t) (found - visible.begin())), strip.getY(), tabWidth, strip.getHeight() };
    }
    else if (target.kind == SectionDropTarget::insertPosition)
    {
        size_t position = visible.size();
        for (size_t k = 0; k < visible.size(); ++k)
            if (visible[k] >= target.insertIndex)
            {
                position = k;
                break;
            }
        area = { tabX (position), strip.getY(), tabWidth, strip.getHeight() };
    }

    // Held inside the header panel.
    auto bounds = panelAreas[0].isEmpty() ? contentWrapper.getLocalBounds().reduced (4)
                                          : juce::Rectangle<int> (panelAreas[0].getX() + 4, panelAreas[0].getY() + 2,
                                                                  panelAreas[0].getWidth() - 8, panelAreas[0].getHeight() - 4);
    const auto limit
        = [] (int value, int low, int length, int size) { return size > length ? low : juce::jlimit (low, low + length - size, value); };
    const int x = limit (area.getX(), bounds.getX(), bounds.getWidth(), area.getWidth());
    const int y = limit (area.getY(), bounds.getY(), bounds.getHeight(), area.getHeight());
    return { x, y, juce::jmin (area.getWidth(), bounds.getWidth()), juce::jmin (area.getHeight(), bounds.getHeight()) };
}

void DravoAudioProcessorEditor::slotDragMoved (int slot, juce::Point<int> screenPos)
{
    if (songRow == nullptr || sectionStrip == nullptr)
        return;

    const auto setExternalDrag = [this] (bool on) {
        if (songRow->externalDragTarget == on)
            return;
        songRow->externalDragTarget = on;
        songRow->repaint();
    };

    if (! isIndexOf (slot, songRow->chain.patterns.size()))
    {
        sectionStrip->clearDropTarget();
        setExternalDrag (false);
        if (dragGhost != nullptr)
            dragGhost->setVisible (false);
        return;
    }

    if (! sectionStrip->getScreenBounds().contains (screenPos))
    {
        setExternalDrag (false);
        hideDragGhost();
        sectionStrip->clearDropTarget();
        return;
    }

    const auto target = sectionStrip->getDropTargetAt (screenPos);
    // The ghost stands in for the row's own floating copy while the pointer is over the strip.
    setExternalDrag (true);

    if (dragGhost != nullptr)
    {
        dragGhost->patternName = juce::String (songRow->chain.patterns[(size_t) slot].name).trim();
        dragGhost->setBounds (dragGhostArea (target, screenPos));
        dragGhost->setVisible (true);
        dragGhost->toFront (false);
        dragGhost->repaint();
    }

    sectionStrip->setDropTarget (target);
}

void DravoAudioProcessorEditor::slotDragEnded()
{
    if (sectionStrip != nullptr)
        sectionStrip->clearDropTarget();
    hideDragGhost();
}

bool DravoAudioProcessorEditor::slotDropped (int slot, juce::Point<int> screenPos)
{
    if (sectionStrip == nullptr)
        return false;

    SectionDropTarget target;
    bool handled = false;
    if (sectionStrip->getScreenBounds().contains (screenPos))
    {
        target = sectionStrip->getDropTargetAt (screenPos);
        handled = true;
    }
    sectionStrip->clearDropTarget();
    hideDragGhost();

    // A drop on the strip between its targets is swallowed: the row keeps its order.
    if (target.kind == SectionDropTarget::sectionTab)
        dropOntoSection (slot, target.sectionIndex);
    else if (target.kind == SectionDropTarget::insertPosition)
        dropIntoNewSection (slot, target.insertIndex);
    return handled;
}

bool DravoAudioProcessorEditor::dropOntoSection (int slot, int section)
{
    followHostOnShownSection();
    commitLiveEdits();
    auto song = dravo.liveModel.getSectionedProject();
    const int source = clampedActive (song);
    if (! isIndexOf (section, song.sections.size()) || ! isIndexOf (source, song.sections.size())
        || ! isIndexOf (slot, song.sections[(size_t) source].sequence.patterns.size()))
        return false;

    if (section == source)
    {
        refreshSectionStrip();
        return false;
    }

    const auto pattern = song.sections[(size_t) source].sequence.patterns[(size_t) slot];
    auto& targetChain = song.sections[(size_t) section].sequence.patterns;
    int newSlot = 0;
    if (targetChain.size() == 1 && isInitPattern (targetChain.front()))
    {
        beginProjectEdit();
        slotBaselines.clear();
        targetChain.front() = pattern;
    }
    else if ((int) targetChain.size() >= SongMode::maxChainPatterns)
    {
        // The source keeps its pattern.
        showTransientStatus ("Status: Target section pattern limit reached", EditorPalette::peach);
        return false;
    }
    else
    {
        beginProjectEdit();
        slotBaselines.clear();
        // Appended as it is, even when it equals the last entry: the pattern moves, it is never lost.
        targetChain.push_back (pattern);
        newSlot = (int) targetChain.size() - 1;
    }

    auto& sourceChain = song.sections[(size_t) source].sequence.patterns;
    sourceChain.erase (sourceChain.begin() + slot);
    if (sourceChain.empty() && song.sections.size() >= 2)
    {
        song.sections.erase (song.sections.begin() + source);
        if (source < section)
            --section;
    }

    const int active = juce::jlimit (0, (int) song.sections.size() - 1, section);
    song.activeSectionIndex = active;
    slotBaselines[{ active, newSlot }] = pattern;
    storeSong (song);

    showChangedSong (newSlot, activeSectionName(), false);
    selectLibraryPatternOf (pattern);
    updateProjectEditedState();
    pushUndoState();

    juce::String name;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        name = dravo.selectedSectionName;
    }
    showTransientStatus ("Status: Pattern sent to " + name, EditorPalette::teal);
    return true;
}

bool DravoAudioProcessorEditor::dropIntoNewSection (int slot, int insertIndex)
{
    followHostOnShownSection();
    commitLiveEdits();
    auto song = dravo.liveModel.getSectionedProject();
    const int source = clampedActive (song);
    if (! isIndexOf (source, song.sections.size()) || ! isIndexOf (slot, song.sections[(size_t) source].sequence.patterns.size()))
        return false;

    const auto pattern = song.sections[(size_t) source].sequence.patterns[(size_t) slot];
    int at = juce::jlimit (0, (int) song.sections.size(), insertIndex);
    auto added = sectionLike (song.sections[(size_t) source], {}, pattern);

    beginProjectEdit();
    slotBaselines.clear();
    auto& sourceChain = song.sections[(size_t) source].sequence.patterns;
    sourceChain.erase (sourceChain.begin() + slot);
    if (sourceChain.empty())
    {
        song.sections.erase (song.sections.begin() + source);
        if (source < at)
            --at;
    }

    const int count = (int) song.sections.size();
    added.name = "Section " + juce::String (count + 1);
    const auto name = added.name;
    at = juce::jlimit (0, count, at);
    song.sections.insert (song.sections.begin() + at, std::move (added));
    song.activeSectionIndex = at;
    slotBaselines[{ at, 0 }] = pattern;
    storeSong (song);

    showChangedSong (0, activeSectionName(), false);
    selectLibraryPatternOf (pattern);
    updateProjectEditedState();
    pushUndoState();

    showTransientStatus ("Status: Pattern sent to " + name, EditorPalette::teal);
    return true;
}
