// How a pattern gets into the grid and into the song: slot loads, the pattern browser's choices,
// the user patterns, and the JSON import's results. Message thread only.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostParameterMove.h"
#include "engine/processor/ParameterIds.h"
#include "engine/song/HostMoveCarry.h"
#include "engine/song/SectionKnobs.h"
#include "kit/platform/Utf8Text.h"
#include "views/EditorPalette.h"
#include "views/PatternBrowserFlows.h"
#include "views/PatternChoice.h"
#include "views/PatternHelpers.h"

namespace
{
// Drops every slot baseline of one section.
void eraseSectionBaselines (std::map<std::pair<int, int>, Dravo::PatternData>& baselines, int section)
{
    for (auto it = baselines.begin(); it != baselines.end();)
        it = it->first.first == section ? baselines.erase (it) : std::next (it);
}

// Calls the callback through a copy: the call may replace the callback.
template <typename Callback>
void callCopy (const Callback& callback)
{
    if (auto copy = callback)
        copy();
}
} // namespace

void DravoAudioProcessorEditor::wirePatternSelection()
{
    PatternBrowserFlows::Hooks hooks;
    hooks.applyChoice = [this] (int libraryIndex, int target) {
        if (songRow != nullptr && songRow->hoveredSlot != SongRowComponent::noHover)
        {
            songRow->hoveredSlot = SongRowComponent::noHover;
            songRow->repaint();
        }
        applyBrowserChoice (libraryIndex, target);
    };
    hooks.showStatus = [this] (const juce::String& status, juce::Colour colour) { showTransientStatus (status, colour); };
    hooks.currentPatternIndex = [this] { return getCurrentPatternIndex(); };
    hooks.clearHovers = [this] {
        songRow->clearHover();
        sectionStrip->clearHover();
    };
    hooks.commitLiveEdits = [this] { commitLiveEdits(); };
    patternBrowserFlows = std::make_unique<PatternBrowserFlows> (dravo, *presetSelectOverlay, chainNameOverlay.get(),
                                                                 confirmationOverlay.get(), std::move (hooks));

    songRow->onAddPattern = [this] {
        commitLiveEdits();
        openPatternBrowser (PatternChoice::placeInChain, getCurrentPatternIndex(), "Select Pattern");
    };
    songRow->onDeleteAll = [this] {
        commitLiveEdits();
        openPatternBrowser (PatternChoice::replaceChain, getCurrentPatternIndex(), "Choose One Pattern");
    };
    songRow->onReplaceSlot = [this] (int slot) {
        selectSlot (slot);
        openPatternBrowser (slot, -1, "Select Pattern");
    };
    songRow->onSaveSlotPattern = [this] (int slot) {
        if (songRow != nullptr && slot >= 0 && slot < songRow->getNumEntries())
            patternBrowserFlows->saveSlotPattern (slot);
    };
    songRow->onRenameSlot = [this] (int slot) {
        if (songRow == nullptr || chainNameOverlay == nullptr || slot < 0 || slot >= songRow->getNumEntries())
            return;

        auto current = zavrok::utf8ToString (songRow->chain.patterns[(size_t) slot].name).trim();
        if (current.isEmpty())
            current = "Slot " + juce::String (slot + 1);

        // The chain may change while the dialog is open (the host, the MCP bridge): the answer
        // renames the entry it was asked for, wherever it is now, or nothing.
        const auto asked = SongTarget::entry (activeSectionName(), dravo.liveModel.getActiveSectionPatterns(), slot);
        chainNameOverlay->onNameEntered = [this, asked] (const juce::String& text) {
            const auto name = text.trim();
            if (songRow == nullptr || name.isEmpty())
                return;
            const int found = asked.findEntryInActiveChain (dravo.liveModel.getSectionedProject());
            if (found < 0)
            {
                showTransientStatus ("Status: The chain changed - nothing renamed", EditorPalette::peach);
                return;
            }
            syncSongRow();
            if (found >= songRow->getNumEntries())
                return;

            callCopy (songRow->onBeforeChainEdit);
            auto chain = songRow->chain;
            chain.patterns[(size_t) found].name = name.toStdString();
            const int selected = songRow->selectedSlot;
            songRow->setChain (chain);
            songRow->setSelectedSlot (selected);
            callCopy (songRow->onChainEdited);
        };
        chainNameOverlay->showRename ("Rename Pattern", "Rename", "PATTERN NAME", current);
    };
}

void DravoAudioProcessorEditor::loadSlotPattern (int slot, bool syncSectionParameter, bool preserveEdits, bool resetHistory,
                                                 bool followPlayback, bool keepKnobs)
{
    const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
    auto& model = dravo.liveModel;

    const int mode = model.getSectionedProject().sectionPlaybackMode;
    if (syncSectionParameter && mode != SongMode::advanceSections && dravo.sectionParameter != nullptr)
        HostParameterMove::toNormalised (*dravo.sectionParameter, dravo.sectionParameter->valueForIndex (model.getActiveSectionIndex()));

    Dravo::PatternData pattern;
    if (! model.getActiveSectionPattern (slot, pattern))
        return;

    const auto liveLayers = model.getNoteLayers();
    const bool routed = ! pattern.noteLayers.empty() || ! pattern.noteMappings.empty();

    if (! followPlayback)
    {
        model.setFillMode (false);
        HostParameterMove::toPlain (dravo.parameters, Dravo::ParameterIds::fillMode, 0.0f);
    }

    const int section = model.getActiveSectionIndex();
    std::optional<Dravo::PatternData> baseline;
    if (preserveEdits && slot >= 0)
    {
        if (const auto placed = slotBaselines.find ({ section, slot }); placed != slotBaselines.end())
            baseline = placed->second;
        else
            baseline = writtenEntryOf (section, slot);
    }

    // Edits stored in the chain stay revertible against the pattern as it was first placed.
    if (baseline.has_value())
        model.loadPatternWithBaseline (pattern, baseline, findLibraryPatternIndex (model, *baseline));
    else
        model.loadPattern (pattern);

    // The kit sounds chosen in the row headers survive a pattern that brings none.
    if (! routed)
        model.setNoteLayers (liveLayers);
    if (pattern.clockDivisions.empty())
        model.clearClockDivisions();

    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedPatternIndex = -1;
        dravo.selectedSectionName = model.getSectionName (section);
        dravo.selectedChainSlot = slot;
    }
    if (songRow != nullptr)
        songRow->setSelectedSlot (slot);

    if (! followPlayback && ! keepKnobs)
        applySectionKnobs (model.getActiveSection());

    for (auto* row : instrumentRows)
    {
        row->refresh();
        row->repaint();
    }
    syncFillModeButton();
    drumGrid.repaint();

    if (! followPlayback)
        dravo.playheadSlot.store (-1);

    if (preserveEdits)
        refreshEditedIndicators();
    else
        setProjectEdited (false, resetHistory);

    if (resetHistory)
        resetUndoHistory();
}

void DravoAudioProcessorEditor::selectSlot (int slot)
{
    commitLiveEdits();
    loadSlotPattern (slot, true, isProjectEdited(), true, false);
}

void DravoAudioProcessorEditor::applySectionKnobs (const SongMode::Section& section)
{
    for (size_t k = 0; k < SongMode::numSectionKnobs; ++k)
        HostParameterMove::toPlain (dravo.parameters, SongMode::sectionKnobs[k].id, section.knob (k));
}

int DravoAudioProcessorEditor::getCurrentPatternIndex() const
{
    int selectedIndex = -1, slot = -1;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        selectedIndex = dravo.selectedPatternIndex;
        slot = dravo.selectedChainSlot;
    }
    if (selectedIndex >= 0)
        return selectedIndex;

    Dravo::PatternData pattern;
    if (slot < 0 || ! dravo.liveModel.getActiveSectionPattern (slot, pattern))
        return -1;
    return findLibraryPatternIndex (dravo.liveModel, pattern);
}

int DravoAudioProcessorEditor::getSectionPatternIndex (int section) const
{
    const auto song = dravo.liveModel.getSectionedProject();
    if (section < 0 || section >= (int) song.sections.size())
        return -1;
    const auto& chain = song.sections[(size_t) section].sequence.patterns;
    if (chain.empty())
        return initPatternLibraryIndex;
    return findLibraryPatternIndex (dravo.liveModel, chain.front());
}

void DravoAudioProcessorEditor::openPatternBrowser (int target, int selection, const juce::String& title)
{
    if (presetSelectOverlay == nullptr || patternBrowserFlows == nullptr)
        return;

    const auto song = dravo.liveModel.getSectionedProject();
    const int active = song.clampedActiveSectionIndex();
    if (target >= 0)
        browserOpenedFor = active >= 0
            ? SongTarget::entry (song.sections[(size_t) active].name, song.sections[(size_t) active].sequence, target)
            : SongTarget();
    else
        browserOpenedFor = SongTarget::section (song, target == PatternChoice::pendingSection ? pendingChooseSection : active);
    patternBrowserFlows->openBrowser (target, selection, title);
}

// The song may change while the browser is open (the host, the MCP bridge): a choice goes where the
// browser was opened for, found again, or nowhere. Gives the target to apply, or nothing after a
// refusal on the status line.
std::optional<int> DravoAudioProcessorEditor::browserTargetNow (int target)
{
    const auto song = dravo.liveModel.getSectionedProject();
    juce::String refusal;
    if (target >= 0)
    {
        const int slot = browserOpenedFor.findEntryInActiveChain (song);
        if (slot >= 0)
        {
            syncSongRow();
            return slot;
        }
        refusal = "Status: The chain changed - nothing replaced";
    }
    else if (target == PatternChoice::pendingSection)
    {
        const int section = browserOpenedFor.findSection (song);
        if (section >= 0)
        {
            pendingChooseSection = section;
            return target;
        }
        refusal = "Status: The sections changed - nothing replaced";
    }
    else
    {
        if (browserOpenedFor.findSection (song) == song.clampedActiveSectionIndex() && song.clampedActiveSectionIndex() >= 0)
        {
            syncSongRow();
            return target;
        }
        refusal = target == PatternChoice::replaceChain ? "Status: The chain changed - nothing replaced"
                                                        : "Status: The chain changed - nothing added";
    }
    showTransientStatus (refusal, EditorPalette::peach);
    return std::nullopt;
}

// The song changes through PatternChoice::apply; the window commits its pending edits before
// (not for a section's own choice, whose edits were committed when it was added or chosen), takes
// the project baseline just before the change, then shows the chosen slot in the grid as one undo
// step. The loads run inside the loading guard, which keeps the knob and fill callbacks from
// recording them as edits.
void DravoAudioProcessorEditor::applyBrowserChoice (int libraryIndex, int target)
{
    followHostOnShownSection(); // as for an entry's click
    const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
    const bool forSection = target == PatternChoice::pendingSection;
    const bool merge = forSection && pendingChooseSnapshot.has_value();
    const auto pattern = PatternChoice::chosenPattern (dravo.liveModel, libraryIndex);
    if (! pattern.has_value())
    {
        pendingChooseSnapshot.reset();
        return;
    }
    const auto targetNow = browserTargetNow (target);
    if (! targetNow.has_value())
    {
        if (forSection)
            pendingChooseSection = -1;
        pendingChooseSnapshot.reset();
        return;
    }
    target = *targetNow;

    if (! forSection)
        commitLiveEdits();
    const auto result = PatternChoice::apply (dravo, libraryIndex, target, pendingChooseSection, [this] { beginProjectEdit(); });

    if (result.startedEmptySong)
        showEmptySong();
    else if (result.applied)
        showChosenSlot (*pattern, libraryIndex, target, result);
    else if (result.status.isNotEmpty())
        showTransientStatus (result.status, EditorPalette::peach);

    if (forSection)
    {
        // The section added for this choice and the choice undo as one step; a refused library
        // pattern leaves the added section's own step.
        if (merge && (result.applied || libraryIndex == PatternChoice::initEntry))
            removeUndoTopIfEqual (*pendingChooseSnapshot);
        pendingChooseSection = -1;
    }
    if (result.applied && libraryIndex >= 0)
    {
        rememberActiveSectionName();
        refreshEditedIndicators();
    }
    pendingChooseSnapshot.reset();
}

void DravoAudioProcessorEditor::showChosenSlot (const Dravo::PatternData& pattern, int libraryIndex, int target,
                                                const PatternChoice::Result& result)
{
    // Edits stored in the slot stay revertible against the pattern as it was placed.
    const bool wholeChain = target == PatternChoice::replaceChain || target == PatternChoice::pendingSection;
    if (wholeChain)
        eraseSectionBaselines (slotBaselines, result.section);
    slotBaselines[{ result.section, result.slot }] = pattern;

    refreshSongRow();
    loadSlotPattern (result.slot, true, true, false, false);
    {
        // The load cleared it.
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedPatternIndex = libraryIndex >= 0 ? libraryIndex : noLibraryPattern;
    }
    if (wholeChain)
        refreshSectionStrip();
    if (target == PatternChoice::pendingSection)
        refreshEditedIndicators();
    updateProjectEditedState();
    pushUndoState();
}

void DravoAudioProcessorEditor::showEmptySong()
{
    slotBaselines.clear();
    if (songRow != nullptr)
    {
        songRow->setChain (dravo.liveModel.getActiveSectionPatterns());
        songRow->setSelectedSlot (0);
        songRow->setPlaybackPosition (-1, 0.0f);
    }
    refreshSectionStrip();
    loadSlotPattern (0, true, true, false, false);
    // The old song stays the baseline, so Revert brings it back.
    beginProjectEdit();
    updateProjectEditedState();
    pushUndoState();
    updateProjectDirtyState (true);
}

void DravoAudioProcessorEditor::renameActiveSection (const juce::String& text)
{
    const auto name = text.trim();
    if (name.isEmpty())
        return;

    auto song = dravo.liveModel.getSectionedProject();
    const int active = song.clampedActiveSectionIndex();
    if (active < 0)
        return;
    song.sections[(size_t) active].name = name;
    dravo.liveModel.setSectionedProject (song);
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedSectionName = name;
    }
    refreshSectionStrip();
}

//==================================================================================================
// The JSON import's results. Each is one undo step and an unwritten edit of the song.
void DravoAudioProcessorEditor::applyJsonProject (const SongMode::SectionedProject& project)
{
    const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
    commitLiveEdits();
    beginProjectEdit();

    auto song = project;
    song.normalise();
    for (auto& section : song.sections)
        if (section.sequence.patterns.empty())
            section.sequence.patterns.push_back (makeInitPattern());
    // The text's sections are the ones they stand for, and while a clicked tab waits the text named
    // the section that plays: read as an assistant's change is, so an index left as shown keeps
    // the queue waiting and another one chooses that section.
    const auto before = dravo.liveModel.getSectionedProject();
    SongMode::adoptSectionIds (before, song);
    // An index left as the panel showed it names the section that plays, wherever the text moved
    // it (sections inserted or removed before it), as an assistant's set_json of the same text does.
    auto shown = before;
    shown.normalise();
    shown.activeSectionIndex = dravo.sectionOfKnobs (shown);
    if (const auto playing = SongMode::playingSectionAfterChange (shown, song))
        song.activeSectionIndex = *playing;
    const auto queue = dravo.settleQueuedSection (before, song);
    if (queue.playedAt >= 0)
        dravo.keepPlayingBehindQueue (before, song, queue); // "Section" moves with the song
    else
        storeSong (song);
    sendPlaybackModeOfSong(); // the text's "sectionPlaybackMode" is what plays

    if (queue.playedAt >= 0)
    {
        {
            const juce::ScopedLock stateLock (dravo.editorStateLock);
            dravo.selectedPatternIndex = -1;
            dravo.selectedChainSlot = 0;
        }
        dravo.playheadSlot.store (-1);
        refreshSongRow();
        loadSlotPattern (0, false, true, false, false, true);
        refreshSectionStrip();
    }
    else
        showChangedSong (0, activeSectionName(), false);
    finishJsonApply (true);
}

// While a clicked tab waits its turn, a single chain or pattern goes into the grid's section, the
// queued one, which still starts at the boundary: "Section" and the knobs stay on the one that plays.
bool DravoAudioProcessorEditor::gridSectionWaits()
{
    const auto song = dravo.liveModel.getSectionedProject();
    return dravo.sectionOfKnobs (song) != song.clampedActiveSectionIndex();
}

void DravoAudioProcessorEditor::applyJsonChain (const SongMode::SongChain& chain, const juce::String& name)
{
    const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
    commitLiveEdits();
    beginProjectEdit();
    const bool waits = gridSectionWaits();

    renameActiveSection (name);
    auto applied = chain;
    if (applied.patterns.empty())
        applied.patterns.push_back (makeInitPattern());
    dravo.liveModel.setActiveSectionPatterns (applied);

    const auto sectionName = activeSectionName();
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedSectionName = sectionName;
    }
    if (songRow != nullptr)
    {
        songRow->setChain (applied);
        songRow->repaint();
    }
    refreshSectionStrip();
    if (songRow != nullptr)
        songRow->setSelectedSlot (0);
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedChainSlot = 0;
    }
    dravo.playheadSlot.store (-1);
    loadSlotPattern (0, ! waits, true, false, false, waits);
    finishJsonApply (false);
}

void DravoAudioProcessorEditor::applyJsonPattern (const Dravo::PatternData& pattern, const juce::String& name)
{
    const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
    commitLiveEdits();
    beginProjectEdit();
    const bool waits = gridSectionWaits();

    renameActiveSection (name);
    dravo.liveModel.loadPattern (pattern);
    SongMode::SongChain chain;
    chain.patterns.push_back (pattern);
    dravo.liveModel.setActiveSectionPatterns (chain);

    const auto sectionName = activeSectionName();
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedPatternIndex = -1;
        dravo.selectedSectionName = sectionName;
        dravo.selectedChainSlot = 0;
    }
    dravo.playheadSlot.store (-1);
    if (songRow != nullptr)
    {
        songRow->setChain (chain);
        songRow->setSelectedSlot (0);
        songRow->repaint();
    }
    loadSlotPattern (0, ! waits, true, false, false, waits);
    for (auto* row : instrumentRows)
    {
        row->refresh();
        row->repaint();
    }
    syncFillModeButton();
    drumGrid.repaint();
    finishJsonApply (false);
}

// The apply began an edit before it changed the song, so the song before it stays the baseline:
// Write and Revert light up, Revert and one Ctrl+Z bring that song back, and a load asks before it
// replaces the applied one. The applied pattern in the grid counts as placed there, as a browser
// choice does: the grid marks only what is edited after the apply, the song row the changed slots.
void DravoAudioProcessorEditor::finishJsonApply (bool wholeSong)
{
    const int section = dravo.liveModel.getActiveSectionIndex();
    if (wholeSong)
        slotBaselines.clear();
    else
        eraseSectionBaselines (slotBaselines, section);

    const int slot = readSelectedChainSlot();
    Dravo::PatternData applied;
    if (slot >= 0 && dravo.liveModel.getActiveSectionPattern (slot, applied))
    {
        slotBaselines[{ section, slot }] = applied;
        // While a queued section waits the knobs stay the playing section's.
        loadSlotPattern (slot, false, true, false, false, gridSectionWaits());
    }

    updateProjectEditedState();
    pushUndoState();
    updateProjectDirtyState (true);
    showTransientStatus ("Status: JSON applied", EditorPalette::teal);
}
