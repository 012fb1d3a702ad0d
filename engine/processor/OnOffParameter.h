#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host parameter that is off or on, and reports exactly 0 or 1. JUCE 7's AudioParameterBool
// hands back whatever float the host set: a host that set 0.49 reads 0.49 again after restoring a
// state saved at 0, because the parameter state, which keeps 0 or 1, sees no change to apply.
// An in-between value here means what get() makes of it (0.5 and above is on), and that is all
// the host, the wrapper and the parameter state ever see.
class OnOffParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
