#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The loudest sample of a block's output on every channel, beside the loudest before it: a NaN
// counts as the loudest output there is (infinity). Reads the samples themselves, whatever the
// buffer's "is clear" flag says.
float loudestOutput (const juce::AudioBuffer<float>& block, float loudestBefore);
