/*
 * Turns a browser choice into a change of the live model's song. chosenPattern resolves the index.
 * apply works on a copy of the song to decide where the pattern goes, and it refuses with an empty
 * or status-only Result before beforeChange runs. It writes the whole song or only the active
 * chain, then updates the processor's selection under editorStateLock, the recent list and the
 * playhead slot.
 */
#include "views/PatternChoice.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "views/PatternHelpers.h"

namespace PatternChoice
{
namespace
{
// The song that replaces the current one when Init is chosen without a known target: one section
// holding only the Init pattern, active and looping that section.
SongMode::SectionedProject emptySong()
{
    SongMode::Section section; // "Section 1", speed 2, no humanize, drift or chaos, played once
    section.sequence.patterns.push_back (::makeInitPattern());
    SongMode::SectionedProject song;
    song.sections.push_back (std::move (section));
    song.activeSectionIndex = 0;
    song.sectionPlaybackMode = SongMode::loopSection;
    return song;
}
} // namespace

std::optional<Dravo::PatternData> chosenPattern (const SessionModel& model, int libraryIndex)
{
    if (libraryIndex == initEntry)
        return ::makeInitPattern();
    if (libraryIndex >= 0 && libraryIndex < (int) model.patternLibrary.size())
        return model.patternLibrary[(size_t) libraryIndex];
    return {};
}

Result apply (DravoAudioProcessor& processor, int libraryIndex, int target, int section, const std::function<void()>& beforeChange)
{
    auto& model = processor.liveModel;
    const auto pattern = chosenPattern (model, libraryIndex);
    if (! pattern.has_value())
        return {};

    auto song = model.getSectionedProject();
    // The clamped index is used so that the active chain is reached even when the stored active
    // index is out of range.
    const int active = song.clampedActiveSectionIndex();
    int selectedSlot = 0;
    {
        // selectedChainSlot is read under editorStateLock, the same lock the write further down
        // takes.
        const juce::ScopedLock scoped (processor.editorStateLock);
        selectedSlot = processor.selectedChainSlot;
    }

    Result result;
    // Only replaceChain, pendingSection and slot targets count as known. For example, Init chosen
    // with placeInChain (-1) resets the whole song instead of adding an empty slot.
    const bool knownTarget = target == replaceChain || target == pendingSection || target >= 0;
    if (libraryIndex == initEntry && ! knownTarget)
    {
        song = emptySong();
        result.startedEmptySong = true;
        result.slot = 0;
    }
    else if (target == replaceChain)
    {
        song.sections[(size_t) active].sequence.patterns = { *pattern };
        result.slot = 0;
    }
    else if (target == pendingSection)
    {
        // An out-of-range section returns an empty Result before anything is written or
        // beforeChange runs.
        if (section < 0 || section >= (int) song.sections.size())
            return {};
        song.sections[(size_t) section].sequence.patterns = { *pattern };
        song.activeSectionIndex = section;
        result.slot = 0;
    }
    else
    {
        // Slot targets, placeInChain and any other unlisted negative target land here.
        auto& chain = song.sections[(size_t) active].sequence.patterns;
        if (target >= 0)
        {
            if (target >= (int) chain.size())
                return {};
            chain[(size_t) target] = *pattern;
            result.slot = target;
        }
        else if (selectedSlot >= 0 && selectedSlot < (int) chain.size() && isPatternEmpty (chain[(size_t) selectedSlot]))
        {
            chain[(size_t) selectedSlot] = *pattern;
            result.slot = selectedSlot;
        }
        else if ((int) chain.size() < SongMode::maxChainPatterns)
        {
            chain.push_back (*pattern);
            result.slot = (int) chain.size() - 1;
        }
        else
        {
            // The Result keeps applied false, and only the status is set.
            result.status = "Status: Section pattern limit reached";
            return result;
        }
    }

    // For pendingSection this is the given section, since it was just made active; otherwise it is
    // the active one.
    result.section = song.clampedActiveSectionIndex();
    const auto sectionName = song.sections[(size_t) result.section].name;
    if (beforeChange)
        beforeChange();
    // A choice inside the active chain writes that chain alone, leaving the other sections as the
    // model holds them.
    if (result.startedEmptySong || target == pendingSection)
        model.setSectionedProject (song);
    else
        model.setActiveSectionPatterns (song.sections[(size_t) active].sequence);
    result.applied = true;

    {
        const juce::ScopedLock scoped (processor.editorStateLock);
        processor.selectedChainSlot = result.slot;
        processor.selectedSectionName = sectionName;
        // The Init entry and other negative indices leave no library selection, and they are not
        // pushed to the recent list below.
        processor.selectedPatternIndex = libraryIndex >= 0 ? libraryIndex : -1;
    }
    if (libraryIndex >= 0)
        processor.pushRecentPattern (libraryIndex);
    processor.playheadSlot.store (-1);
    return result;
}
} // namespace PatternChoice
