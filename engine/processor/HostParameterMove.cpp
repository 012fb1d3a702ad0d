#include "engine/processor/HostParameterMove.h"

#include "engine/processor/HostThread.h"

#include <cmath>

namespace HostParameterMove
{
bool isSameSetting (const juce::AudioProcessorParameter& parameter, float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return false;

    // A switch is on from 0.5 up, as it reads itself.
    if (parameter.isBoolean())
        return (a >= 0.5f) == (b >= 0.5f);

    // A stepped parameter means its step: a host's value a hair off the step chooses the same one.
    if (parameter.isDiscrete())
    {
        const int last = juce::jmax (1, parameter.getNumSteps() - 1);
        const auto stepOf = [last] (float v) { return juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * (float) last); };
        return stepOf (a) == stepOf (b);
    }

    // A ranged one stores its snapped value, so compare what each would store.
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, a)))
            == range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, b)));
    }
    return a == b;
}

bool toNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    if (isSameSetting (parameter, parameter.getValue(), normalisedValue))
        return false;

    HostThread::runParameterMoves ([&] {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    });
    return true;
}

bool toPlain (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return false;
    return toNormalised (*parameter, parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (plainValue)));
}
} // namespace HostParameterMove
