#include "engine/processor/HostSectionFollower.h"

#include <limits>

HostSectionFollower::HostSectionFollower (juce::AudioProcessorParameter& sectionToFollow,
                                          const std::array<juce::AudioProcessorParameter*, numKnobs>& knobsToFollow,
                                          std::function<void()> onChangeToCall)
    : section (sectionToFollow), knobs (knobsToFollow), onChange (std::move (onChangeToCall))
{
    for (size_t i = 0; i < numKnobs; ++i)
    {
        knobValues[i].store (0.0f);
        shownValues[i].store (std::numeric_limits<float>::quiet_NaN());
    }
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
    shownValues[knob].store (normalisedValue, std::memory_order_release);
    knobs[knob]->setValueNotifyingHost (normalisedValue);
    shownValues[knob].store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_release);
}

void HostSectionFollower::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto stamp = blocks.load (std::memory_order_acquire) + 1;
    if (parameterIndex == section.getParameterIndex())
    {
        sectionStamp.store (stamp, std::memory_order_release);
        return;
    }
    for (size_t i = 0; i < numKnobs; ++i)
        if (knobs[i] != nullptr && parameterIndex == knobs[i]->getParameterIndex())
        {
            if (newValue == shownValues[i].load (std::memory_order_acquire))
                return;
            knobValues[i].store (newValue, std::memory_order_release);
            knobStamps[i].store (stamp, std::memory_order_release);
        }
}

bool HostSectionFollower::hasMoves() const
{
    if (sectionStamp.load (std::memory_order_acquire) != 0)
        return true;
    for (const auto& stamp : knobStamps)
        if (stamp.load (std::memory_order_acquire) != 0)
            return true;
    return false;
}

HostSectionFollower::Moves HostSectionFollower::takeMoves()
{
    Moves moves;
    moves.section = sectionStamp.exchange (0, std::memory_order_acq_rel);
    for (size_t i = 0; i < numKnobs; ++i)
    {
        moves.knobs[i] = knobStamps[i].exchange (0, std::memory_order_acq_rel);
        moves.values[i] = knobValues[i].load (std::memory_order_acquire);
    }
    return moves;
}

void HostSectionFollower::timerCallback()
{
    if (hasMoves() && onChange != nullptr)
        onChange();
}
