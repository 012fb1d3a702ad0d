// The chaotic fill following the "fillMode" parameter, and the song's playback mode following
// "Section", on the message thread whether or not the window is open: the paths by which the
// host's switches reach the live model and what a save stores.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/processor/HostParameterMove.h"
#include "engine/processor/ParameterIds.h"

void DravoAudioProcessor::followFillParameter()
{
    // Checked before the lock: the window asks at every refresh, and a state load may hold it.
    if (fillFollower == nullptr || ! fillFollower->hasChange())
        return;

    // The fill follows the host's switch, which the host holds itself: no news for it.
    changeFollowingHost ([this] {
        bool refused = false;
        {
            const juce::ScopedLock loading (stateLoadLock);
            if (! fillFollower->takeChange())
                return;

            const bool wanted = rawValue (fillRawValue) > 0.5f;
            if (wanted == liveModel.isFillMode())
                return;

            refused = ! liveModel.setFillMode (wanted);
            if (! refused)
            {
                followedFillChanges.fetch_add (1);
                if (openWindows == 0)
                    storeFollowedFillInChain();
            }
        }

        // Nothing to fill: the host shows the switch off again. Told outside the lock, since the
        // host hears of it at once and may be loading a state on its own thread.
        if (refused)
            HostParameterMove::toPlain (parameters, Dravo::ParameterIds::fillMode, 0.0f);
    });
}

void DravoAudioProcessor::storeFollowedFillInChain()
{
    int slot = 0;
    {
        const juce::ScopedLock stateLock (editorStateLock);
        slot = selectedChainSlot;
    }
    auto chain = liveModel.getActiveSectionPatterns();
    if (slot < 0 || slot >= (int) chain.patterns.size())
        return;

    chain.patterns[(size_t) slot] = liveModel.getLivePattern();
    storeHostMove ([&] { liveModel.setActiveSectionPatterns (chain); });
    playheadSlot.store (-1);
}

std::optional<int> DravoAudioProcessor::takeSectionModeChange()
{
    // Checked before the lock: an open window asks at every refresh.
    if (sectionModeFollower == nullptr || ! sectionModeFollower->hasChange())
        return std::nullopt;

    const juce::ScopedLock loading (stateLoadLock);
    if (! sectionModeFollower->takeChange())
        return std::nullopt;

    const int wanted = sectionParameter->getIndex() >= liveModel.getNumSections() ? SongMode::advanceSections : SongMode::loopSection;
    if (liveModel.getSectionPlaybackMode() == wanted)
        return std::nullopt;
    return wanted;
}

void DravoAudioProcessor::followSectionMode()
{
    // The mode follows the host's parameter, which the host holds itself: no news for it.
    changeFollowingHost ([this] {
        // Held over the take and the store: a state load in between would be overwritten.
        const juce::ScopedLock loading (stateLoadLock);
        const auto wanted = takeSectionModeChange();
        if (! wanted.has_value())
            return;

        auto song = liveModel.getSectionedProject();
        song.normalise();
        song.sectionPlaybackMode = *wanted;
        storeHostMove ([&] { liveModel.setSectionedProject (song); });
    });
}

void DravoAudioProcessor::storeRestoredFillInChain()
{
    // A state saved while the switch was on but before the fill reached the song (by an earlier
    // version, which left that to the window, or before the message thread followed) restores the
    // fill in the live model over a slot that still holds the pattern it varies: the slot plays
    // the fill, as the switch the host reads says. A slot holding anything else is left as saved.
    const auto base = liveModel.getFillBasePattern();
    if (! liveModel.isFillMode() || ! base.has_value())
        return;

    int slot = 0;
    {
        const juce::ScopedLock stateLock (editorStateLock);
        slot = selectedChainSlot;
    }
    const auto chain = liveModel.getActiveSectionPatterns();
    if (slot >= 0 && slot < (int) chain.patterns.size() && chain.patterns[(size_t) slot].instruments == base->instruments)
        storeFollowedFillInChain();
}
