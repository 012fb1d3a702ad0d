// The undo history and the window's keyboard shortcuts. Message thread only; the history lives as
// long as the window and is never saved.

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostParameterMove.h"
#include "engine/processor/ParameterIds.h"
#include "engine/song/HostMoveCarry.h"
#include "engine/song/SectionKnobs.h"
#include "views/EditorPalette.h"
#include "views/PatternHelpers.h"

#include <algorithm>

namespace
{
constexpr size_t maxHistory = 64;

using ModelLock = juce::SpinLock::ScopedLockType;

bool sameOptionalPattern (const std::optional<Dravo::PatternData>& a, const std::optional<Dravo::PatternData>& b)
{
    return a.has_value() == b.has_value() && (! a.has_value() || *a == *b);
}

void appendBounded (std::vector<DravoAudioProcessorEditor::EditorUndoState>& stack, DravoAudioProcessorEditor::EditorUndoState state)
{
    stack.push_back (std::move (state));
    if (stack.size() > maxHistory)
        stack.erase (stack.begin());
}

// What a step changed, as the status line names it ("Pattern" for an edit of the pattern or the
// chain's patterns), from the state before it to the state after it; empty when nothing the
// window shows tells.
juce::String changeOfStep (const DravoAudioProcessorEditor::EditorUndoState& before,
                           const DravoAudioProcessorEditor::EditorUndoState& after)
{
    auto x = before.project, y = after.project;
    x.normalise();
    y.normalise();
    const auto& was = x.sections;
    const auto& now = y.sections;
    if (now.size() > was.size())
        return "New section";
    if (now.size() < was.size())
        return "Section deletion";

    const auto names = [] (const std::vector<SongMode::Section>& sections) {
        juce::StringArray list;
        for (const auto& section : sections)
            list.add (section.name);
        return list;
    };
    if (auto a = names (was), b = names (now); a != b)
    {
        a.sort (false);
        b.sort (false);
        return a == b ? "Section move" : "Section rename";
    }

    const auto anySection = [&] (auto differs) {
        for (size_t i = 0; i < was.size(); ++i)
            if (differs (was[i], now[i]))
                return true;
        return false;
    };
    using Section = SongMode::Section;
    if (anySection ([] (const Section& s, const Section& t) { return s.repeatCount != t.repeatCount; }))
        return "Repeat count change";
    if (anySection ([] (const Section& s, const Section& t) { return s.sequence.patterns.size() != t.sequence.patterns.size(); }))
        return "Chain change";
    if (anySection ([] (const Section& s, const Section& t) {
            for (size_t k = 0; k < s.sequence.patterns.size(); ++k)
                if (s.sequence.patterns[k].repeatCount != t.sequence.patterns[k].repeatCount)
                    return true;
            return false;
        }))
        return "Repeat count change";
    // A pattern edited or chosen changes one entry; entries moved change more.
    size_t entriesChanged = 0;
    for (size_t i = 0; i < was.size(); ++i)
        for (size_t k = 0; k < was[i].sequence.patterns.size(); ++k)
            if (was[i].sequence.patterns[k] != now[i].sequence.patterns[k])
                ++entriesChanged;
    if (entriesChanged > 1)
        return "Chain change";
    if (entriesChanged == 1)
        return "Pattern";
    if (x.activeSectionIndex != y.activeSectionIndex)
        return "Section choice";
    if (before.chainSlot != after.chainSlot)
        return "Entry choice";
    if (before.livePattern != after.livePattern || before.basePattern != after.basePattern || before.libraryIndex != after.libraryIndex
        || ! sameOptionalPattern (before.fillSavedLive, after.fillSavedLive))
        return "Pattern";
    if (x.sectionPlaybackMode != y.sectionPlaybackMode)
        return "Auto-Advance change";
    for (size_t k = 0; k < SongMode::numSectionKnobs; ++k)
        if (anySection ([k] (const Section& s, const Section& t) { return s.storedKnobs()[k] != t.storedKnobs()[k]; }))
            return juce::String (SongMode::sectionKnobs[k].label) + " change";
    if (before.fillMode != after.fillMode)
        return "Fill change";
    return {};
}

juce::String stepStatus (const juce::String& change, bool undone)
{
    if (change.isEmpty())
        return undone ? "Status: Undone" : "Status: Redone";
    return "Status: " + change + (undone ? " undone" : " redone");
}

} // namespace

// Knob amounts count in whole percents, so a knob turned back to where it was records nothing. The
// playback mode counts: the Auto-Advance toggle is a step of its own.
bool DravoAudioProcessorEditor::undoStatesEqual (const EditorUndoState& a, const EditorUndoState& b)
{
    if (a.libraryIndex != b.libraryIndex || a.chainSlot != b.chainSlot || a.fillMode != b.fillMode)
        return false;

    auto x = a.project, y = b.project;
    x.normalise();
    y.normalise();
    // Under Auto-Advance the active section is where the window follows the host's playhead: no
    // action of the musician's.
    const bool following = x.sectionPlaybackMode == SongMode::advanceSections && y.sectionPlaybackMode == SongMode::advanceSections;
    if ((! following && x.activeSectionIndex != y.activeSectionIndex) || x.sectionPlaybackMode != y.sectionPlaybackMode
        || x.sections.size() != y.sections.size())
        return false;

    for (size_t i = 0; i < x.sections.size(); ++i)
    {
        const auto& s = x.sections[i];
        const auto& t = y.sections[i];
        if (s.repeatCount != t.repeatCount || s.name != t.name || s.storedKnobs() != t.storedKnobs()
            || s.sequence.patterns != t.sequence.patterns)
            return false;
    }

    return a.livePattern == b.livePattern && a.basePattern == b.basePattern && sameOptionalPattern (a.fillSavedLive, b.fillSavedLive)
        && sameOptionalPattern (a.fillSavedBase, b.fillSavedBase);
}

DravoAudioProcessorEditor::EditorUndoState DravoAudioProcessorEditor::captureUndoState() const
{
    auto& model = dravo.liveModel;
    EditorUndoState state;
    state.project = model.getSectionedProject();
    state.project.normalise();
    state.livePattern = model.getLivePattern();
    {
        const ModelLock scoped (model.lock);
        state.basePattern = model.buildPattern (model.patternName, model.patternCategory, model.baselineRows, model.baselineNoteLayers,
                                                model.baselineClockDivisions);
    }
    state.libraryIndex = findLibraryPatternIndex (model, state.basePattern);
    state.chainSlot = readSelectedChainSlot();
    state.fillMode = model.isFillMode();
    if (const auto* section = dravo.sectionParameter)
        if (const int chosen = section->getIndex(); chosen < model.getNumSections())
            state.sectionChoice = chosen;

    if (state.fillMode)
    {
        {
            const ModelLock scoped (model.lock);
            state.fillSavedLive = model.fillBasePattern;
        }
        {
            const ModelLock scoped (model.lock);
            state.fillSavedBase = model.fillBaselinePattern;
        }
    }
    return state;
}

void DravoAudioProcessorEditor::pushUndoState()
{
    if (historySuspended)
        return;

    auto state = captureUndoState();
    if (! hasUndoPresent)
    {
        undoPresent = std::move (state);
        hasUndoPresent = true;
        return;
    }

    // An edit that changed nothing records nothing; the section the host chose meanwhile is the
    // one an undone Auto-Advance of the next step goes back to.
    if (undoStatesEqual (undoPresent, state))
    {
        undoPresent.sectionChoice = state.sectionChoice;
        return;
    }

    appendBounded (undoStack, std::move (undoPresent));
    redoStack.clear();
    undoPresent = std::move (state);
}

void DravoAudioProcessorEditor::resetUndoHistory()
{
    auto state = captureUndoState();
    undoStack.clear();
    redoStack.clear();
    undoPresent = std::move (state);
    hasUndoPresent = true;
}

void DravoAudioProcessorEditor::applyUndoState (const EditorUndoState& target)
{
    const juce::ScopedValueSetter<bool> suspended (historySuspended, true);
    auto& model = dravo.liveModel;

    // An undo is an edit against the song before it.
    if (! projectBaseline.has_value())
    {
        auto song = model.getSectionedProject();
        song.normalise();
        projectBaseline = std::move (song);
    }

    auto current = model.getSectionedProject();
    current.normalise();
    auto song = target.project;
    song.normalise();
    storeSong (song);

    // The Section parameter moves only when the step changed the mode: the musician's own
    // Auto-Advance click, undone, goes back to the section the host had chosen before it. Looping,
    // it chooses the step's active section: the host's choice was carried into every step, so it
    // moves only where the musician's action chose another (a section added, redone).
    sendPlaybackModeOfSong (target.sectionChoice);
    if (auto* parameter = dravo.sectionParameter; parameter != nullptr && song.sectionPlaybackMode != SongMode::advanceSections)
        if (const int active = song.clampedActiveSectionIndex(); active >= 0 && parameter->getIndex() != active)
            HostParameterMove::toNormalised (*parameter, parameter->valueForIndex (active));

    const int active = song.clampedActiveSectionIndex();
    const int length = active >= 0 ? (int) song.sections[(size_t) active].sequence.patterns.size() : 0;
    const int slot = length > 0 ? juce::jlimit (0, length - 1, target.chainSlot) : 0;
    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedChainSlot = slot;
        dravo.selectedSectionName = active >= 0 ? song.sections[(size_t) active].name : juce::String();
    }
    dravo.playheadSlot.store (-1);

    refreshSongRow();
    if (songRow != nullptr)
        songRow->setSelectedSlot (readSelectedChainSlot());
    refreshSectionStrip();

    {
        // The knobs show the restored section where the step changed its values (or the section
        // shown); what the host moved was carried into every step and stays. Not a knob edit.
        const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
        const auto restored = model.getActiveSection();
        const int shown = song.clampedActiveSectionIndex();
        // The same section as it stood before the step, wherever it stood.
        const int before = shown >= 0 ? SongMode::pairSectionsByIdentity (current, song)[(size_t) shown] : -1;
        // Where the step loops another section than the one the loop played, the knobs
        // still hold the one it leaves: all of them go to the restored section's own, or the
        // host's values of the section left would be stored into it.
        const bool looped
            = current.sectionPlaybackMode != SongMode::advanceSections && song.sectionPlaybackMode != SongMode::advanceSections;
        // Where it ends Auto-Advance the knobs still stand where they were set under it, no values
        // of the section that now loops: they all go to its own.
        const bool endsAdvance
            = current.sectionPlaybackMode == SongMode::advanceSections && song.sectionPlaybackMode != SongMode::advanceSections;
        const bool sameShown = before >= 0 && ! endsAdvance && (! looped || before == current.clampedActiveSectionIndex());
        const auto* was = sameShown ? &current.sections[(size_t) before] : nullptr;
        for (size_t k = 0; k < SongMode::numSectionKnobs; ++k)
            if (was == nullptr || was->knob (k) != restored.knob (k))
                HostParameterMove::toPlain (dravo.parameters, SongMode::sectionKnobs[k].id, restored.knob (k));
    }

    // The fill is the host's switch ("Chaotic Fill"): the restored pattern is filled when the
    // switch is on now, whatever it was when the step was taken, and the switch stays.
    model.setFillMode (false);
    if (target.fillMode && target.fillSavedLive.has_value())
        model.loadPatternWithBaseline (*target.fillSavedLive, target.fillSavedBase, target.libraryIndex);
    else
        model.loadPatternWithBaseline (target.livePattern, target.basePattern, target.libraryIndex);
    const bool filledAlready = target.fillMode && ! target.fillSavedLive.has_value();
    if (parameterValue (Dravo::ParameterIds::fillMode, 0.0f) > 0.5f && ! filledAlready)
        model.setFillMode (true);

    {
        const juce::ScopedLock stateLock (dravo.editorStateLock);
        dravo.selectedPatternIndex = target.libraryIndex >= 0 ? target.libraryIndex : -1;
    }

    const int section = model.getActiveSectionIndex();
    const int selected = readSelectedChainSlot();
    if (selected >= 0 && section >= 0)
        slotBaselines[{ section, selected }] = target.basePattern;

    for (auto* row : instrumentRows)
    {
        row->refresh();
        row->repaint();
    }
    {
        // The fill follows the parameter above, so this stores no move of its own.
        const juce::ScopedValueSetter<bool> loading (loadingGuard, true);
        syncFillModeButton();
    }
    drumGrid.repaint();

    if (! loadingGuard && writeButton != nullptr)
    {
        // The knobs the host left, where the step did not change them, join the restored section
        // as the host's, so that they are no part of the edit.
        storeHostMove ([this] { storeKnobsInActiveSection(); });
        beginProjectEdit();
        storeLivePatternInChain();
        updateProjectEditedState();
    }

    updateProjectDirtyState (true);
}

void DravoAudioProcessorEditor::removeUndoTopIfEqual (const EditorUndoState& state)
{
    if (! undoStack.empty() && undoStatesEqual (undoStack.back(), state))
        undoStack.pop_back();
}

void DravoAudioProcessorEditor::undo()
{
    // The host's moves since the window's last refresh are carried into the history first: a
    // knob set on a section the step takes away goes with it (and comes back with its redo), and
    // a step restored under the host's Auto-Advance keeps it.
    followHostMoves();
    auto current = captureUndoState();
    if (undoStack.empty())
        return;

    auto target = std::move (undoStack.back());
    undoStack.pop_back();
    const auto change = changeOfStep (target, current);
    if (! undoStatesEqual (current, target))
        appendBounded (redoStack, std::move (current));

    applyUndoState (target);
    // What the window shows now: the step with what the host has moved since it was taken.
    undoPresent = captureUndoState();
    hasUndoPresent = true;
    showTransientStatus (stepStatus (change, true), EditorPalette::teal);
}

void DravoAudioProcessorEditor::redo()
{
    followHostMoves(); // as for an undo
    auto current = captureUndoState();
    if (redoStack.empty())
        return;

    auto target = std::move (redoStack.back());
    redoStack.pop_back();
    const auto change = changeOfStep (current, target);
    if (! undoStatesEqual (current, target))
        appendBounded (undoStack, std::move (current));

    applyUndoState (target);
    undoPresent = captureUndoState();
    hasUndoPresent = true;
    showTransientStatus (stepStatus (change, false), EditorPalette::teal);
}

// A key that the open card and its focused control left, or one that reached the window while
// the focus was outside the card. Every such key stops here: with the peer's own Tab handling the
// focus would walk on to the window's buttons behind the card, and a Return there would press them.
bool DravoAudioProcessorEditor::keyForOpenCard (juce::Component& card, const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool focusInCard = focused != nullptr && (focused == &card || card.isParentOf (focused));

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        // Round the card's own controls, in JUCE's order; from the card itself (or from outside
        // it) to its first control, or with Shift to its last.
        const auto controls = juce::KeyboardFocusTraverser().getAllComponents (&card);
        if (controls.empty())
            return true;
        const bool forwards = ! key.getModifiers().isShiftDown();
        const auto count = (int) controls.size();
        // The focused control, else the innermost control holding the focus (a field's inner part).
        int current = -1;
        if (focusInCard && focused != &card)
        {
            if (const auto exact = std::find (controls.begin(), controls.end(), focused); exact != controls.end())
                current = (int) (exact - controls.begin());
            else
                for (int i = 0; i < count; ++i)
                    if (controls[(size_t) i]->isParentOf (focused))
                        current = i;
        }
        const int next = current < 0 ? (forwards ? 0 : count - 1) : (current + (forwards ? 1 : count - 1)) % count;
        controls[(size_t) next]->grabKeyboardFocus();
        return true;
    }

    // The window held the focus (a click beside the card's controls, a card opened by a timer):
    // the card takes it and the key, as though it had held them.
    if (! focusInCard)
    {
        if (auto* target = cardFocusTarget())
            target->grabKeyboardFocus();
        const juce::Component::SafePointer<juce::Component> cardAlive (&card);
        for (juce::Component::SafePointer<juce::Component> c (juce::Component::getCurrentlyFocusedComponent());
             c != nullptr && cardAlive != nullptr && (c == &card || card.isParentOf (c)); c = c->getParentComponent())
            if (c->keyPressed (key))
                return true;
    }

    // Space stays the host's transport key in front of a card (which keeps the focus); the welcome
    // card alone takes it, as it takes every key until it is continued.
    return ! key.isKeyCode (juce::KeyPress::spaceKey) || &card == welcomeDialog.get();
}

bool DravoAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // An open card (the welcome card, the kit editor, a question ...) holds every key until it
    // closes; the window's shortcuts stay off under it even for keys it leaves.
    if (auto* card = topmostCard())
        return keyForOpenCard (*card, key);

    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if (code == juce::KeyPress::spaceKey)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* parent = kitButton.getParentComponent();
        if (focused == &kitButton && kitButton.isEnabled() && (parent == nullptr || parent->isShowing())
            && ! kitButton.isCurrentlyBlockedByAnotherModalComponent())
        {
            kitButton.triggerClick();
            return true;
        }

        // Space is the host's transport key.
        if (hasKeyboardFocus (true))
            giveAwayKeyboardFocus();
        return false;
    }

    const bool command = mods.isCommandDown() && ! mods.isAltDown();

    if (command && (code == 'S' || code == 's'))
    {
        if (isProjectEdited())
        {
            if (mods.isShiftDown())
                revertProjectChanges();
            else
                writeProjectChanges();
        }
        return true;
    }

    if (command && (code == 'Z' || code == 'z'))
    {
        if (mods.isShiftDown())
            redo();
        else
            undo();
        return true;
    }

    return false;
}
