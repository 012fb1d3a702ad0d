// The host's "Section" choosing the song's active section, and the host's knob moves stored into
// the section they play with: on the message thread, window open or closed, so that get_json, the
// host's state and a save hold what plays.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/processor/HostParameterMove.h"
#include "engine/processor/ParameterIds.h"
#include "engine/song/SectionKnobs.h"

namespace
{
using SongMode::sectionKnobs;
static_assert (HostSectionFollower::numKnobs == SongMode::numSectionKnobs, "the follower follows the table's knobs, in its order");

// Where a knob's move goes: into a section, or nowhere.
constexpr int noSection = -1;
} // namespace

void DravoAudioProcessor::followHostSection (bool leaveUpcomingKnobs)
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

    // Each moved knob goes, with the value its move gave it, into the section `sectionOf` names for
    // it (noSection: not at all); one store for all of them.
    const auto storeKnobs = [this, &store] (const HostSectionFollower::Moves& moves, const std::function<int (size_t)>& sectionOf) {
        auto song = liveModel.getSectionedProject();
        const auto before = song;
        for (size_t i = 0; i < SongMode::numSectionKnobs; ++i)
        {
            const int target = moves.knobs[i] != 0 ? sectionOf (i) : noSection;
            if (! juce::isPositiveAndBelow (target, (int) song.sections.size()))
                continue;
            if (auto* parameter = parameters.getParameter (sectionKnobs[i].id))
                song.sections[(size_t) target].setKnob (i, parameter->convertFrom0to1 (moves.values[i]));
        }
        // Only a real change is stored: each store is a change of the host's state.
        if (song == before)
            return;
        store ([&] { liveModel.setSectionedProject (song); });
    };

    {
        // Held over the take and the stores: a state load in between would be overwritten.
        const juce::ScopedLock loading (stateLoadLock);

        // First what the audio thread played: each move into the section it played in, wherever
        // that section stands now (an assistant's change may have moved it since, or added
        // others). Where the song no longer has it (replaced meanwhile), the move plays on in the
        // section playing now, as long as the knob still holds it: that section takes it, as a
        // move the host made there.
        auto& held = hostSectionFollower->held();
        if (const auto heldMoves = held.untakenMoves(); ! heldMoves.empty())
        {
            const auto listRevision = liveModel.getSectionListRevision();
            auto song = liveModel.getSectionedProject();
            const auto before = song;
            const int playing = sectionOfKnobs (song);
            for (const auto& move : heldMoves)
            {
                int target = noSection;
                for (size_t k = 0; k < song.sections.size() && move.sectionId != 0; ++k)
                    if (song.sections[k].id == move.sectionId)
                        target = (int) k;
                if (target == noSection && move.sectionId == 0 && move.songRevision >= listRevision)
                    target = move.section;
                if (auto* parameter = parameters.getParameter (sectionKnobs[move.knob].id);
                    target == noSection && parameter != nullptr && parameter->convertFrom0to1 (parameter->getValue()) == move.value)
                    target = playing;
                if (juce::isPositiveAndBelow (target, (int) song.sections.size()))
                    song.sections[(size_t) target].setKnob (move.knob, move.value);
            }
            if (! (song == before))
                store ([&] { liveModel.setSectionedProject (song); });
            held.markTaken (heldMoves, liveModel.getSongRevision());
        }

        // The timer's look waits for a block's moves to be complete; a save takes what there is.
        if (leaveUpcomingKnobs && hostSectionFollower->movesStillArriving())
            return;
        const auto moves = hostSectionFollower->takeMoves (leaveUpcomingKnobs && hostSectionFollower->isProcessing());
        if (! moves.any())
            return;

        const int count = liveModel.getNumSections();
        const int chosen = sectionParameter->indexForSectionCount (count);
        // The section the knobs stand for: while a queued section waits, the one that plays.
        const int active = sectionOfKnobs (liveModel.getSectionedProject());
        // Under Auto-Advance a knob the host moves goes into the active section; the others still
        // stand where they were set for no section in particular, so they stay out of it.
        if (chosen >= count)
        {
            storeKnobs (moves, [&] (size_t) { return active; });
            return;
        }
        // Looping without a move of Section, the knobs are the chosen section's, which plays: all
        // four as they stand, as the host holds them (what a load or the window moved in between
        // included). That is the active section, or a queued one that plays, or the one a loaded
        // state chose though its song's active section is another.
        if (moves.section == 0)
        {
            auto all = moves;
            for (size_t i = 0; i < SongMode::numSectionKnobs; ++i)
                if (auto* parameter = parameters.getParameter (sectionKnobs[i].id); parameter != nullptr && ! moves.left[i])
                {
                    all.knobs[i] = 1;
                    all.values[i] = parameter->getValue();
                }
            storeKnobs (all, [&] (size_t) { return chosen; });
            return;
        }

        // Moved before the choice: the section that played then keeps it.
        storeKnobs (moves, [&] (size_t i) { return moves.knobs[i] < moves.section ? active : noSection; });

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

        // The knobs show the chosen section's own values (the audio thread shows them from the
        // block where the choice plays; this covers a host that chooses without playing), but for
        // a move the host made with the choice or after it, which is stored into it.
        const auto section = liveModel.getActiveSection();
        changeFollowingHost ([&] {
            for (size_t i = 0; i < SongMode::numSectionKnobs; ++i)
                if (moves.knobs[i] < moves.section && ! moves.left[i])
                    HostParameterMove::toPlain (parameters, sectionKnobs[i].id, section.knob (i));
        });
        storeKnobs (moves, [&] (size_t i) { return moves.knobs[i] >= moves.section ? chosen : noSection; });
    }
}

int DravoAudioProcessor::sectionOfKnobs (const SongMode::SectionedProject& song) const
{
    const int active = song.clampedActiveSectionIndex();
    const int count = (int) song.sections.size();
    if (queuedSectionId.load (std::memory_order_acquire) == 0 || sectionParameter == nullptr || count < 1)
        return active;
    const int chosen = sectionParameter->indexForSectionCount (count);
    return chosen < count ? chosen : active;
}

void DravoAudioProcessor::followHostMoves()
{
    if (hostMoveWindow != nullptr)
    {
        hostMoveWindow->followHostMoves();
        return;
    }
    followHostSection();
    followSectionMode();
}

void DravoAudioProcessor::takeInHostMoves()
{
    const bool pending = (hostSectionFollower != nullptr && hostSectionFollower->hasMoves())
        || (sectionModeFollower != nullptr && sectionModeFollower->hasChange());
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (! pending || messageManager == nullptr)
        return;
    if (messageManager->isThisTheMessageThread())
    {
        followHostMoves();
        return;
    }
    // The song is the message thread's: it follows there, while this thread waits without a lock.
    auto done = std::make_shared<juce::WaitableEvent> (true);
    const std::weak_ptr<DravoAudioProcessor*> instance = selfForMessages;
    if (! juce::MessageManager::callAsync ([instance, done] {
            if (const auto self = instance.lock())
                (*self)->followHostMoves();
            done->signal();
        }))
        return;
    done->wait (takeInWaitMs);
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
