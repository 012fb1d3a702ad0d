#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A float parameter whose range has an interval, published to hosts with its positions. JUCE 7
// gives a host a step count only for a parameter that says it is discrete, and an
// AudioParameterFloat never does: a host would treat the positions as a continuous range and
// could write a value between two of them. Values, range and texts stay the float parameter's.
class SteppedParameter : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    bool isDiscrete() const override { return true; }
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
};
