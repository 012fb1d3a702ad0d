// Project edit state: the baseline, Write and Revert, folding the grid and knobs into the song,
// and the song row's edited-slot marks. Message thread only.

#include "editor/DravoAudioProcessorEditor.h"

#include "editor/WrittenSongPairing.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostParameterMove.h"
#include "engine/processor/ParameterIds.h"
#include "engine/song/HostMoveCarry.h"
#include "views/EditorPalette.h"
#include "views/PatternHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float disabledAlpha = 0.45f;

// Knob amounts closer than this count as the same; a negative amount counts as 0.
bool sameAmount (float a, float b) { return std::abs (std::max (0.0f, a) - std::max (0.0f, b)) < 0.001f; }

// A knob's parameter as the knob sees it: the parameter's own value, which is already new when the
// knob's change callback runs (the value tree's copy follows only after it). Plain units.
float knobParameterValue (DravoAudioProcessor& processor, const char* id, float fallback)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        return parameter->convertFrom0to1 (parameter->getValue());
    return fallback;
}

// Under Auto-Advance the knobs stay as they were set while the window follows the sections the
// host plays: they are no values of the followed section.
bool followsPlayhead (DravoAudioProcessor& processor)
{
    return processor.sectionParameter != nullptr && processor.sectionParameter->getIndex() >= processor.liveModel.getNumSections();
}

// A stepped knob by its step, an amount within a hair.
bool sameKnobs (const SongMode::Section& x, const SongMode::Section& y)
{
    for (size_t k = 0; k < SongMode::numSectionKnobs; ++k)
        if (SongMode::sectionKnobs[k].wholeSteps ? SongMode::storedKnobValue (k, x.knobs[k]) != SongMode::storedKnobValue (k, y.knobs[k])
                                                 : ! sameAmount (x.knobs[k], y.knobs[k]))
            return false;
    return true;
}

// Equal as the user hears and sees the section: not how far a pattern's fields differ from one
// another where the pattern sounds the same.
bool sectionsEqual (const SongMode::Section& x, const SongMode::Section& y, const SessionModel& model)
{
    if (x.name != y.name || x.repeatCount != y.repeatCount || ! sameKnobs (x, y)
        || x.sequence.patterns.size() != y.sequence.patterns.size())
        return false;

    for (size_t p = 0; p < x.sequence.patterns.size(); ++p)
        if (! patternsEqual (x.sequence.patterns[p], y.sequence.patterns[p], model))
            return false;
    return true;
}

// The written section each section of the song is (the one with its id), or -1 for one added since.
std::vector<int> writtenSectionsOf (const SongMode::SectionedProject& song, const SongMode::SectionedProject& written)
{
    return SongMode::pairSectionsByIdentity (written, song);
}

// The written entry each entry of a chain stands for, or -1 for one added since: the unchanged
// one, else the one of its name, else the one at its place.
std::vector<int> writtenEntriesOf (const std::vector<Dravo::PatternData>& chain, const std::vector<Dravo::PatternData>& written,
                                   const SessionModel& model)
{
    return WrittenSongPairing::pairWithWritten (
        (int) chain.size(), (int) written.size(),
        { [&] (int e, int w) { return patternsEqual (chain[(size_t) e], written[(size_t) w], model); },
          [&] (int e, int w) {
              return chain[(size_t) e].name == written[(size_t) w].name && chain[(size_t) e].section == written[(size_t) w].section;
          },
          [] (int e, int w) { return e == w; } });
}

// The active section does not count.
bool songsEqual (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b, const SessionModel& model)
{
    if (a.sectionPlaybackMode != b.sectionPlaybackMode || a.sections.size() != b.sections.size())
        return false;

    for (size_t i = 0; i < a.sections.size(); ++i)
        if (! sectionsEqual (a.sections[i], b.sections[i], model))
            return false;
    return true;
}
} // namespace

int DravoAudioProcessorEditor::readSelectedChainSlot() const
{
    const juce::ScopedLock stateLock (dravo.editorStateLock);
    return dravo.selectedChainSlot;
}

bool DravoAudioProcessorEditor::isProjectEdited() const
{
    const juce::ScopedLock stateLock (dravo.editorStateLock);
    return dravo.projectEdited;
}

void DravoAudioProcessorEditor::wireEditState()
{
    writeButton->onClick = [this] { writeProjectChanges(); };
    revertButton->onClick = [this] { revertProjectChanges(); };

    // A knob moves by the musician's hand only inside the slider's drag notices, which it sends
    // around a drag, a wheel turn, a double-click and an accessibility client's change; one such
    // gesture is one undo step, recorded when the knob is let go.
    for (auto& knob : knobs)
    {
        auto* slider = &knob.slider;
        slider->onDragStart = [this, slider] { knobInHand = slider; };
        slider->onDragEnd = [this, slider] {
            if (knobInHand == slider)
                knobInHand = nullptr;
            if (! loadingGuard && writeButton != nullptr)
                pushUndoState();
        };
    }
}

void DravoAudioProcessorEditor::recordKnobEdit (bool byHand)
{
    if (loadingGuard || writeButton == nullptr)
        return;

    // Moved by the host (its automation, its own control for the parameter): the processor stores
    // it into the section that plays, in the order the host moved it and "Section", as no edit of
    // the musician's; now rather than at its next tick, by the tick's rules (a block's moves taken
    // whole, those for the block to come left to it).
    if (! byHand)
    {
        dravo.followHostSection (true);
        return;
    }

    // The knobs are host parameters: the host hears of their moves itself, and the section that
    // keeps them follows without a notice of its own.
    dravo.changeFollowingHost ([this] {
        beginProjectEdit();
        storeKnobsInActiveSection (true);
        updateProjectEditedState();
    });
}

void DravoAudioProcessorEditor::storeHostMove (const std::function<void()>& change)
{
    dravo.changeFollowingHost ([&] {
        dravo.storeHostMove (change, [this] (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after) {
            if (projectBaseline.has_value())
                SongMode::carryHostMove (before, after, *projectBaseline);
            for (auto* stack : { &undoStack, &redoStack })
                for (auto& step : *stack)
                    carryHostMoveIntoStep (before, after, step);
            if (hasUndoPresent)
                carryHostMoveIntoStep (before, after, undoPresent);
            if (pendingChooseSnapshot.has_value())
                carryHostMoveIntoStep (before, after, *pendingChooseSnapshot);
        });
        // The move may have brought the song back to its baseline (a mode the musician chose
        // before, now the host's): that edit is then gone.
        updateProjectEditedState();
    });
}

void DravoAudioProcessorEditor::carryHostMoveIntoStep (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after,
                                                       EditorUndoState& step)
{
    const int shown = step.project.clampedActiveSectionIndex();
    SongMode::carryHostMove (before, after, step.project);
    // The section the host chose is its choice in every step that holds it, whichever section the
    // step had: an undo or redo never takes the host's "Section" back.
    const int wasChosen = before.clampedActiveSectionIndex(), nowChosen = after.clampedActiveSectionIndex();
    if (after.sectionPlaybackMode != SongMode::advanceSections && step.project.sectionPlaybackMode != SongMode::advanceSections
        && wasChosen >= 0 && nowChosen >= 0 && before.sections[(size_t) wasChosen].id != after.sections[(size_t) nowChosen].id)
    {
        const auto id = after.sections[(size_t) nowChosen].id;
        for (size_t k = 0; k < step.project.sections.size(); ++k)
            if (step.project.sections[k].id == id)
                step.project.activeSectionIndex = (int) k;
    }
    const int chosen = step.project.clampedActiveSectionIndex();
    if (chosen == shown || chosen < 0)
        return;

    // The host chose another section where the step had the one it left: the step's grid showed
    // that section's pattern, which its restore would store into the chosen one's chain. It shows
    // the chosen section from its first slot instead, as the window does when it follows.
    const auto& chain = step.project.sections[(size_t) chosen].sequence.patterns;
    if (chain.empty())
        return;
    step.livePattern = chain.front();
    step.basePattern = chain.front();
    step.chainSlot = 0;
    step.libraryIndex = -1;
    step.fillMode = false;
    step.fillSavedLive.reset();
    step.fillSavedBase.reset();
}

// Where a finished grid gesture, a row header's note or channel choice and a fill toggle join the
// song: the live pattern goes into the selected slot of the active chain, the audio thread
// reloads that slot at its next block, and the change is one undo step.
void DravoAudioProcessorEditor::recordLiveEdit()
{
    if (loadingGuard || writeButton == nullptr)
        return;

    // The knobs join the section with the edit; where they differ from it, the host moved them
    // and the processor has not stored it yet: that part is the host's, not this edit's. Under
    // Auto-Advance they are not the followed section's.
    if (! followsPlayhead (dravo))
        storeHostMove ([this] { storeKnobsInActiveSection(); });
    beginProjectEdit();
    storeLivePatternInChain();
    updateProjectEditedState();
    pushUndoState();
}

void DravoAudioProcessorEditor::beginProjectEdit()
{
    if (! projectBaseline.has_value())
    {
        auto song = dravo.liveModel.getSectionedProject();
        song.normalise();
        projectBaseline = std::move (song);
    }
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.projectEdited = true;
    }
    mirrorBaselineToProcessor();
    refreshEditedIndicators();
}

// The song as the marks compare it. The knobs are not laid over its active section: a hand's turn
// is stored at once, and a host's move (stored by the processor at its next tick, into the section
// it plays with) is no edit; under Auto-Advance the knobs are not the followed section's anyway.
SongMode::SectionedProject DravoAudioProcessorEditor::songWithKnobs() const
{
    auto song = dravo.liveModel.getSectionedProject();
    song.normalise();
    return song;
}

// The tab that carries the edited mark (the strip marks one): the active section when it differs
// from the written section it stands for (or was added since), else the first section that does;
// -1, none, on a clean project. A deleted or moved section changes no other section.
int DravoAudioProcessorEditor::sectionWithUnwrittenEdits() const
{
    if (! isProjectEdited() || ! projectBaseline.has_value())
        return -1;

    const auto song = songWithKnobs();
    const auto& written = projectBaseline->sections;
    const auto partners = writtenSectionsOf (song, *projectBaseline);
    const auto edited = [&] (int s) {
        const int w = partners[(size_t) s];
        return w < 0 || ! sectionsEqual (song.sections[(size_t) s], written[(size_t) w], dravo.liveModel);
    };

    if (const int active = song.clampedActiveSectionIndex(); active >= 0 && edited (active))
        return active;
    for (int s = 0; s < (int) song.sections.size(); ++s)
        if (edited (s))
            return s;
    return -1;
}

// The written form of a chain entry of the song, found through the written section and entry it
// stands for; none for an entry or section added since, or on a clean project.
std::optional<Dravo::PatternData> DravoAudioProcessorEditor::writtenEntryOf (int section, int slot) const
{
    if (! projectBaseline.has_value())
        return std::nullopt;
    const auto song = songWithKnobs();
    if (section < 0 || section >= (int) song.sections.size())
        return std::nullopt;
    const int written = writtenSectionsOf (song, *projectBaseline)[(size_t) section];
    if (written < 0)
        return std::nullopt;

    const auto& chain = song.sections[(size_t) section].sequence.patterns;
    const auto& before = projectBaseline->sections[(size_t) written].sequence.patterns;
    if (slot < 0 || slot >= (int) chain.size())
        return std::nullopt;
    if (const int entry = writtenEntriesOf (chain, before, dravo.liveModel)[(size_t) slot]; entry >= 0)
        return before[(size_t) entry];
    return std::nullopt;
}

void DravoAudioProcessorEditor::updateProjectEditedState()
{
    if (! projectBaseline.has_value())
    {
        // A reopened window: the processor kept the baseline of the edits made before.
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        projectBaseline = dravo.dirtyProjectBaseline;
    }
    if (! projectBaseline.has_value())
    {
        refreshEditedIndicators();
        return;
    }

    const bool equal = songsEqual (songWithKnobs(), *projectBaseline, dravo.liveModel);
    if (equal)
    {
        projectBaseline.reset();
        slotBaselines.clear();
    }
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.projectEdited = ! equal;
    }
    mirrorBaselineToProcessor();
    refreshEditedIndicators();
}

void DravoAudioProcessorEditor::commitLiveEdits()
{
    if (! isProjectEdited())
        return;

    beginProjectEdit();
    storeLivePatternInChain();
    storeKnobsInActiveSection();
    updateProjectEditedState();
}

void DravoAudioProcessorEditor::storeKnobsInActiveSection (bool byHand)
{
    // A "Section" move not yet followed (the host's, or the window's own end of Auto-Advance):
    // the knobs still hold the section left or Auto-Advance's values, and the follower sorts the
    // moves made before and after it into their sections at its next tick.
    if (! byHand && (followsPlayhead (dravo) || dravo.hostSectionMovePending()))
        return;

    auto song = dravo.liveModel.getSectionedProject();
    // While a queued section waits, the knobs are the playing section's.
    const int active = dravo.sectionOfKnobs (song);
    if (active < 0)
        return;

    // Under Auto-Advance a turn goes into the followed section; the other knobs still stand
    // where they were set for no section in particular, so they stay out of it.
    const bool onlyInHand = followsPlayhead (dravo);
    auto& section = song.sections[(size_t) active];
    const auto before = section;
    for (size_t k = 0; k < knobs.size(); ++k)
        if (! onlyInHand || knobInHand == &knobs[k].slider)
            section.setKnob (k, knobParameterValue (dravo, SongMode::sectionKnobs[k].id, SongMode::sectionKnobs[k].defaultValue));
    // Only a real change is stored: each store counts as a change of the host's state, and one
    // that changes nothing right after a change the host drove would read as news to it.
    if (section == before)
        return;
    dravo.liveModel.setSectionedProject (song);
}

void DravoAudioProcessorEditor::storeLivePatternInChain (bool withKnobs)
{
    if (songRow == nullptr)
        return;

    const int slot = readSelectedChainSlot();
    // The row's own copy: the one its next reorder, copy or repeat change hands back.
    auto chain = songRow->chain;
    if (slot < 0 || slot >= (int) chain.patterns.size())
        return;

    // The model names the live copy of a nameless pattern for showing it; when the grid holds
    // nothing else new the entry stays as it is, so a commit (a save, a slot change) never renames
    // a pattern the user has not edited.
    auto live = dravo.liveModel.getLivePattern();
    auto& entry = chain.patterns[(size_t) slot];
    auto liveUnderEntryName = live;
    liveUnderEntryName.name = entry.name;
    if (! patternsEqual (liveUnderEntryName, entry, dravo.liveModel))
        entry = std::move (live);
    if (! (chain == dravo.liveModel.getActiveSectionPatterns()))
        dravo.liveModel.setActiveSectionPatterns (chain);
    if (withKnobs)
        storeKnobsInActiveSection();
    songRow->setChain (chain);
    songRow->setSelectedSlot (slot);
    refreshSectionStrip();
    dravo.playheadSlot.store (-1);
}

void DravoAudioProcessorEditor::writeProjectChanges()
{
    // The host's moves not yet followed go into the sections they were made in first: the written
    // pattern's reload below moves the knobs to the active section's stored values.
    followHostMoves();
    if (isProjectEdited())
    {
        beginProjectEdit();
        storeLivePatternInChain();
        storeKnobsInActiveSection();
        updateProjectEditedState();
    }
    else
    {
        storeLivePatternInChain();
        storeKnobsInActiveSection();
    }

    pushUndoState();
    setProjectEdited (false, false);
    // The written pattern becomes the grid's baseline for its step reverts.
    loadSlotPattern (readSelectedChainSlot(), false, false, false, false);
    showTransientStatus ("Status: Project changes written", EditorPalette::teal);
}

void DravoAudioProcessorEditor::revertProjectChanges()
{
    // The host's moves not yet followed join the song and the baseline first, in the sections they
    // were made in, so that going back to the baseline keeps them.
    followHostMoves();
    const int selected = readSelectedChainSlot();
    if (! projectBaseline.has_value())
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        projectBaseline = dravo.dirtyProjectBaseline;
    }

    if (projectBaseline.has_value())
    {
        auto song = *projectBaseline;
        song.normalise();
        storeSong (song);
        // Looping, Section chooses the song's active section; the host's choice was carried into
        // the baseline, so this moves it only where the musician's edits chose another. Ending
        // Auto-Advance, it goes there at once, not by way of the section that plays.
        sendPlaybackModeOfSong (song.sectionPlaybackMode != SongMode::advanceSections ? song.clampedActiveSectionIndex() : -1);
        if (auto* parameter = dravo.sectionParameter; parameter != nullptr && song.sectionPlaybackMode != SongMode::advanceSections)
            if (const int chosen = song.clampedActiveSectionIndex(); chosen >= 0 && parameter->getIndex() != chosen)
                HostParameterMove::toNormalised (*parameter, parameter->valueForIndex (chosen));

        const int active = song.clampedActiveSectionIndex();
        const int length = active >= 0 ? (int) song.sections[(size_t) active].sequence.patterns.size() : 0;
        const int slot = length > 0 ? juce::jlimit (0, length - 1, selected) : 0;
        {
            const juce::ScopedLock stateLock (dravo.editorStateLock);
            dravo.selectedChainSlot = slot;
            dravo.selectedPatternIndex = -1;
            dravo.selectedSectionName = active >= 0 ? song.sections[(size_t) active].name : juce::String();
        }
        dravo.playheadSlot.store (-1);
        refreshSongRow();
        loadSlotPattern (readSelectedChainSlot(), false, false, true, false);
    }
    else if (selected >= 0)
    {
        // Grid edits that never reached the chain are thrown away.
        loadSlotPattern (selected, false, false, true, false);
    }

    setProjectEdited (false, true);
    showTransientStatus ("Status: Project changes reverted", EditorPalette::peach);
}

void DravoAudioProcessorEditor::setProjectEdited (bool edited, bool resetHistory)
{
    if (edited)
    {
        beginProjectEdit();
        return;
    }

    projectBaseline.reset();
    slotBaselines.clear();
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.projectEdited = false;
    }
    mirrorBaselineToProcessor();
    refreshEditedIndicators();
    updateProjectDirtyState (true);
    if (resetHistory)
        resetUndoHistory();
}

void DravoAudioProcessorEditor::mirrorBaselineToProcessor()
{
    // The host's state save reads these on its own thread.
    const juce::ScopedLock stateLock (dravo.editorStateLock);
    if (projectBaseline.has_value())
        dravo.dirtyProjectBaseline = *projectBaseline;
    else
        dravo.dirtyProjectBaseline.reset();
}

void DravoAudioProcessorEditor::refreshEditedIndicators()
{
    const bool edited = isProjectEdited();
    for (auto* button : { writeButton.get(), revertButton.get() })
    {
        if (button == nullptr)
            continue;
        button->setEnabled (edited);
        button->setAlpha (edited ? 1.0f : disabledAlpha);
    }

    if (sectionStrip != nullptr)
        sectionStrip->setActiveSection (sectionWithUnwrittenEdits());

    if (songRow == nullptr)
        return;

    std::vector<int> changed;
    if (edited && projectBaseline.has_value())
    {
        const auto song = songWithKnobs();
        if (const int section = song.clampedActiveSectionIndex(); section >= 0)
        {
            const auto& chain = song.sections[(size_t) section].sequence.patterns;
            const int length = (int) chain.size();
            const int selected = readSelectedChainSlot();

            if (const int written = writtenSectionsOf (song, *projectBaseline)[(size_t) section]; written >= 0)
            {
                const auto& before = projectBaseline->sections[(size_t) written].sequence.patterns;
                const auto partners = writtenEntriesOf (chain, before, dravo.liveModel);
                bool reordered = length != (int) before.size();
                for (int i = 0; i < length; ++i)
                {
                    const int w = partners[(size_t) i];
                    reordered = reordered || w != i;
                    if (w < 0 || ! patternsEqual (chain[(size_t) i], before[(size_t) w], dravo.liveModel))
                        changed.push_back (i);
                }

                // A removed or moved entry changes no entry: the selected one carries the mark.
                if (changed.empty() && reordered && selected >= 0 && selected < length)
                    changed.push_back (selected);
            }
            else
            {
                for (int i = 0; i < length; ++i)
                    changed.push_back (i);
            }
        }
    }

    const int rowLength = songRow->getNumEntries();
    changed.erase (std::remove_if (changed.begin(), changed.end(), [rowLength] (int slot) { return slot < 0 || slot >= rowLength; }),
                   changed.end());
    std::sort (changed.begin(), changed.end());
    changed.erase (std::unique (changed.begin(), changed.end()), changed.end());

    if (changed != songRow->editedSlots)
    {
        songRow->editedSlots = std::move (changed);
        songRow->repaint();
    }
}
