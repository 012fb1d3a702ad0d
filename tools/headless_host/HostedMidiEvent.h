#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One MIDI message that went into or came out of the hosted plug-in. The position counts samples
// from the first sample the host processed (block start + offset in the block), whatever the
// transport position was.
struct HostedMidiEvent
{
    juce::int64 samplePosition = 0;
    juce::MidiMessage message;
};
