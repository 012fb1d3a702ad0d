// The host's "Section" choosing the song's active section, and the host's knob moves stored into
// the section they play with: on the message thread, window open or closed, so that get_json, the
// host's state and a save hold what plays.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/processor/HostParameterMove.h"
#include "engine/processor/ParameterIds.h"

namespace
{
// In the follower's order.
const char* const knobIds[HostSectionFollower::numKnobs]
    = { Dravo::ParameterIds::speed, Dravo::ParameterIds::humanize, Dravo::ParameterIds::drift, Dravo::ParameterIds::chaos };

float& knobOf (SongMode::Section& section, size_t knob, float& speed)
{
    switch (knob)
    {
    case 0:
        return speed;
    case 1:
        return section.humanize;
    case 2:
        return section.drift;
    default:
        return section.chaos;
    }
}

float storedKnob (const SongMode::Section& section, size_t knob)
{
    switch (knob)
    {
    case 0:
        return (float) juce::jlimit (0, SongMode::maxSpeedIndex, section.speed);
    case 1:
        return juce::jlimit (0.0f, 1.0f, section.humanize);
    case 2:
        return juce::jlimit (0.0f, 1.0f, section.drift);
    default:
        return juce::jlimit (0.0f, 1.0f, section.chaos);
    }
}
} // namespace

void DravoAudioProcessor::followHostSection()
{
    // Checked before the lock: the timer asks every tick. Not again from inside: the knobs it
    // moves itself are taken at the next call, as the no change they are.
    if (hostSectionFollower == nullptr || followingHostSection || ! hostSectionFollower->hasMoves())
        return;
    const juce::ScopedValueSetter<bool> following (followingHostSection, true);

    const auto store = [this] (const std::function<void()>& change) {
        if (hostMoveWindow != nullptr)
            hostMoveWindow->storeHostMoveWithHistory (change);
        else
            changeFollowingHost ([&] { storeHostMove (change); });
    };

    // The knobs whose moves `take` accepts go into the active section as the parameters stand.
    const auto storeKnobs = [this, &store] (const HostSectionFollower::Moves& moves, const std::function<bool (juce::uint64)>& take) {
        auto song = liveModel.getSectionedProject();
        const int active = song.clampedActiveSectionIndex();
        if (active < 0)
            return;
        auto& section = song.sections[(size_t) active];
        const auto before = section;
        float speed = (float) section.speed;
        for (size_t i = 0; i < HostSectionFollower::numKnobs; ++i)
            if (moves.knobs[i] != 0 && take (moves.knobs[i]))
                if (auto* parameter = parameters.getParameter (knobIds[i]))
                    knobOf (section, i, speed) = parameter->convertFrom0to1 (parameter->getValue());
        section.speed = juce::jlimit (0, SongMode::maxSpeedIndex, juce::roundToInt (speed));
        // Only a real change is stored: each store is a change of the host's state.
        if (section == before)
            return;
        store ([&] { liveModel.setSectionedProject (song); });
    };

    {
        // Held over the take and the stores: a state load in between would be overwritten.
        const juce::ScopedLock loading (stateLoadLock);
        const auto moves = hostSectionFollower->takeMoves();
        if (! moves.any())
            return;

        const int count = liveModel.getNumSections();
        const int chosen = sectionParameter->indexForSectionCount (count);
        // Under Auto-Advance a knob the host moves goes into the active section; the others still
        // stand where they were set for no section in particular, so they stay out of it.
        if (chosen >= count)
        {
            storeKnobs (moves, [] (juce::uint64) { return true; });
            return;
        }
        // Looping without a move of Section, the knobs are the active section's: all four as they
        // stand, as the host holds them. A Section move onto the section already active is a
        // choice like any other: the knobs the host did not move with it show that section's own
        // values, not the other way round.
        if (moves.section == 0)
        {
            auto all = moves;
            for (auto& knob : all.knobs)
                knob = 1;
            storeKnobs (all, [] (juce::uint64) { return true; });
            return;
        }

        // Moved before the choice: the section that played then keeps it.
        storeKnobs (moves, [&] (juce::uint64 stamp) { return stamp < moves.section; });

        // Onto the section already active, the window keeps its entry and grid.
        if (chosen != liveModel.getActiveSectionIndex())
        {
            if (hostMoveWindow != nullptr)
                hostMoveWindow->showSectionChosenByHost (chosen);
            else
                changeFollowingHost ([&] { chooseSectionForHost (chosen); });
            if (liveModel.getActiveSectionIndex() != chosen)
                return;
        }

        // The knobs show the chosen section's own values, but for a move the host made with the
        // choice or after it, which is stored into it.
        const auto section = liveModel.getActiveSection();
        changeFollowingHost ([&] {
            for (size_t i = 0; i < HostSectionFollower::numKnobs; ++i)
                if (moves.knobs[i] < moves.section)
                    HostParameterMove::toPlain (parameters, knobIds[i], storedKnob (section, i));
        });
        storeKnobs (moves, [&] (juce::uint64 stamp) { return stamp >= moves.section; });
    }
}

void DravoAudioProcessor::chooseSectionForHost (int section)
{
    bool moved = false;
    storeHostMove ([&] { moved = liveModel.setActiveSectionIndex (section); });
    if (! moved)
        return;

    const auto chosen = liveModel.getActiveSection();
    {
        const juce::ScopedLock stateLock (editorStateLock);
        selectedPatternIndex = -1;
        selectedChainSlot = 0;
        selectedSectionName = chosen.name;
    }
    // The grid's pattern, which a window opened later shows and the host's state holds, is the
    // chosen section's first; a running fill stays on the pattern it varies.
    if (! liveModel.isFillMode() && ! chosen.sequence.patterns.empty())
        liveModel.loadPattern (chosen.sequence.patterns.front());
}
