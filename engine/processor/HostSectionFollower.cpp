/*
 * Stamps the host's moves of "Section" and the section knobs with the block they come before, and
 * keeps their values for the message thread to take. parameterValueChanged runs on whatever thread
 * sets a parameter: it only loads and stores atomics, and it skips a value that equals the one the
 * audio thread or the message thread is showing at that moment. The timer tracks whether blocks
 * still advance and hands what the audio thread showed to HostParameterMove. It then calls
 * onChange on every tick until takeMoves clears the stamps. Held moves count as pending as well.
 */
#include "engine/processor/HostSectionFollower.h"

#include "engine/processor/HostParameterMove.h"

#include <limits>

HostSectionFollower::HostSectionFollower (juce::AudioProcessorParameter& sectionToFollow,
                                          const std::array<juce::AudioProcessorParameter*, numKnobs>& knobsToFollow,
                                          std::function<void()> onChangeToCall)
    : section (sectionToFollow), knobs (knobsToFollow), onChange (std::move (onChangeToCall))
{
    for (size_t i = 0; i < numKnobs; ++i)
    {
        knobValues[i].store (0.0f);
        // NaN equals no value, so until something is shown every incoming value counts as a move.
        shownValues[i].store (std::numeric_limits<float>::quiet_NaN());
    }
    shownSection.store (std::numeric_limits<float>::quiet_NaN());
    // Null knob entries are skipped here and again in the destructor, so a caller may leave knobs
    // out.
    section.addListener (this);
    for (auto* knob : knobs)
        if (knob != nullptr)
            knob->addListener (this);
    startTimer (tickIntervalMs);
}

HostSectionFollower::~HostSectionFollower()
{
    stopTimer();
    section.removeListener (this);
    for (auto* knob : knobs)
        if (knob != nullptr)
            knob->removeListener (this);
}

void HostSectionFollower::showKnob (size_t knob, float normalisedValue)
{
    if (knob >= numKnobs || knobs[knob] == nullptr)
        return;
    // setValueNotifyingHost calls the listeners on this same thread, so parameterValueChanged
    // finds this value shown and stamps nothing; NaN is restored right after so that later moves
    // count again.
    shownValues[knob].store (normalisedValue, std::memory_order_release);
    knobs[knob]->setValueNotifyingHost (normalisedValue);
    shownValues[knob].store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_release);
    // Only a show made off the message thread is flagged, so the next tick reports it again from
    // the host's thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        knobsShown[knob].store (true, std::memory_order_release);
}

void HostSectionFollower::showSection (float normalisedValue)
{
    shownSection.store (normalisedValue, std::memory_order_release);
    section.setValueNotifyingHost (normalisedValue);
    shownSection.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_release);
    if (! juce::MessageManager::existsAndIsCurrentThread())
        sectionShown.store (true, std::memory_order_release);
}

void HostSectionFollower::tellSectionShown (const std::function<void()>& tell)
{
    // The tree's current value is marked as shown, since that is the value `tell` reports.
    shownSection.store (section.getValue(), std::memory_order_release);
    tell();
    shownSection.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_release);
}

void HostSectionFollower::tellKnobShown (size_t knob, const std::function<void()>& tell)
{
    // An index with no knob still tells, just without being excluded as a move.
    if (knob >= numKnobs || knobs[knob] == nullptr)
    {
        tell();
        return;
    }
    shownValues[knob].store (knobs[knob]->getValue(), std::memory_order_release);
    tell();
    shownValues[knob].store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_release);
}

void HostSectionFollower::parameterValueChanged (int parameterIndex, float newValue)
{
    // All moves made between two blocks share one stamp. With blocks at 5 they get 6; once
    // nextBlock makes it 6, the next move gets 7.
    const auto stamp = blocks.load (std::memory_order_acquire) + 1;
    if (parameterIndex == section.getParameterIndex())
    {
        if (newValue == shownSection.load (std::memory_order_acquire))
            return;
        noteArrival (stamp);
        sectionStamp.store (stamp, std::memory_order_release);
        return;
    }
    for (size_t i = 0; i < numKnobs; ++i)
        if (knobs[i] != nullptr && parameterIndex == knobs[i]->getParameterIndex())
        {
            if (newValue == shownValues[i].load (std::memory_order_acquire))
                return;
            noteArrival (stamp);
            // The value is stored before the stamp, so a reader that sees the stamp also sees this
            // value.
            knobValues[i].store (newValue, std::memory_order_release);
            knobStampsNow[i].store (stamp, std::memory_order_release);
        }
}

void HostSectionFollower::noteArrival (juce::uint64 stamp)
{
    // Moves made on the message thread arrive whole before its next look.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    // The time is stored before the stamp, which movesStillArriving checks first.
    offThreadMoveMs.store (juce::Time::getMillisecondCounter(), std::memory_order_release);
    offThreadMoveStamp.store (stamp, std::memory_order_release);
}

bool HostSectionFollower::movesStillArriving() const
{
    const auto stamp = offThreadMoveStamp.load (std::memory_order_acquire);
    // Example: a move stamped 6 with blocks now at 6 has been seen by a block.
    if (stamp == 0 || stamp <= blocks.load (std::memory_order_acquire))
        return false; // none, or a block has run since
    // Unsigned subtraction keeps the gap right across a wrap of the millisecond counter.
    return juce::Time::getMillisecondCounter() - offThreadMoveMs.load (std::memory_order_acquire) < arrivalGapMs;
}

bool HostSectionFollower::hasMoves() const
{
    if (sectionStamp.load (std::memory_order_acquire) != 0)
        return true;
    for (const auto& stamp : knobStampsNow)
        if (stamp.load (std::memory_order_acquire) != 0)
            return true;
    return heldMoves.hasUntaken();
}

std::array<juce::uint64, HostSectionFollower::numKnobs> HostSectionFollower::knobStamps() const
{
    std::array<juce::uint64, numKnobs> stamps {};
    for (size_t i = 0; i < numKnobs; ++i)
        stamps[i] = knobStampsNow[i].load (std::memory_order_acquire);
    return stamps;
}

void HostSectionFollower::claimKnob (size_t knob, juce::uint64 stamp)
{
    // A later move stamped meanwhile (another block) stays; one of the same moment is this block's.
    if (knob < numKnobs && stamp != 0)
        knobStampsNow[knob].compare_exchange_strong (stamp, 0, std::memory_order_acq_rel);
}

HostSectionFollower::Moves HostSectionFollower::takeMoves (bool leaveUpcomingKnobs)
{
    Moves moves;
    // With blocks at 5, a knob stamped 6 was moved after the last block and can be left. One
    // stamped 5 was seen by a block and is taken.
    const auto upcoming = blocks.load (std::memory_order_acquire) + 1;
    // Section's stamp is always taken, whatever leaveUpcomingKnobs says.
    moves.section = sectionStamp.exchange (0, std::memory_order_acq_rel);
    for (size_t i = 0; i < numKnobs; ++i)
    {
        // Left only while no block has seen it: one a block saw and did not take (Auto-Advance,
        // no transport) is taken here.
        if (leaveUpcomingKnobs && knobStampsNow[i].load (std::memory_order_acquire) >= upcoming)
        {
            // A left knob keeps its stamp, and its entry in moves.knobs stays 0.
            moves.left[i] = true;
            continue;
        }
        moves.knobs[i] = knobStampsNow[i].exchange (0, std::memory_order_acq_rel);
        moves.values[i] = knobValues[i].load (std::memory_order_acquire);
    }
    return moves;
}

bool HostSectionFollower::isProcessing() const
{
    // blocksAtTick at 0 means the timer has not yet seen a single block, so nothing counts as
    // processing.
    return juce::Time::getMillisecondCounter() - lastProgressMs < processingGapMs && blocksAtTick != 0;
}

void HostSectionFollower::timerCallback()
{
    if (const auto count = blocks.load (std::memory_order_acquire); count != blocksAtTick)
    {
        // These two fields are written only here, on the message thread, which is why they need no
        // atomics.
        blocksAtTick = count;
        lastProgressMs = juce::Time::getMillisecondCounter();
    }
    // What the audio thread showed reached the host only from process(): JUCE 7's hosting keeps
    // such values out of its own, so they are told once more from the host's thread.
    if (sectionShown.exchange (false, std::memory_order_acq_rel))
        HostParameterMove::noteMovedByTheAudioThread (section);
    for (size_t i = 0; i < numKnobs; ++i)
        if (knobsShown[i].exchange (false, std::memory_order_acq_rel) && knobs[i] != nullptr)
            HostParameterMove::noteMovedByTheAudioThread (*knobs[i]);
    // Called on every tick while anything stays untaken, not once per move.
    if (hasMoves() && onChange != nullptr)
        onChange();
}
