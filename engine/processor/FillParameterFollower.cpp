/*
 * Polls an atomic change flag, which the parameter listener sets, from a timer and calls onChange
 * on the message thread each tick while a change waits untaken.
 */
#include "engine/processor/FillParameterFollower.h"

FillParameterFollower::FillParameterFollower (juce::AudioProcessorParameter& parameterToFollow, std::function<void()> onChangeToCall)
    : parameter (parameterToFollow), onChange (std::move (onChangeToCall))
{
    parameter.addListener (this);
    startTimer (tickIntervalMs);
}

FillParameterFollower::~FillParameterFollower()
{
    // The timer stops before the listener is removed, so no tick runs onChange during teardown.
    stopTimer();
    parameter.removeListener (this);
}

void FillParameterFollower::timerCallback()
{
    if (hasChange() && onChange != nullptr)
        onChange();
}
