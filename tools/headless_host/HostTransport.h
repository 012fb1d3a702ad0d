#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The transport the host plays the plug-in with: a constant tempo in 4/4, a position that moves by
// the length of each processed block while playing and stands still while stopped.
//
// getPosition() is called by the hosted plug-in's wrapper from inside processBlock; the setters and
// advance() are called by HeadlessPluginHost between blocks, on the thread that drives processing.
// Nothing here is locked: change the transport only between blocks.
class HostTransport : public juce::AudioPlayHead
{
public:
    static constexpr int beatsPerBar = 4;

    void setSampleRate (double newSampleRate);
    void setTempo (double bpm);
    void setPlaying (bool shouldPlay);

    // Moves to a musical position; the sample position follows at the current tempo, rounded to
    // the nearest sample.
    void moveTo (double ppqPosition);

    // Called after each block: moves forward by numSamples when playing.
    void advance (int numSamples);

    double getSampleRate() const { return sampleRate; }
    double getTempo() const { return tempo; }
    double getPpqPosition() const { return ppqPosition; }
    double getSamplesPerBeat() const;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate = 48000.0;
    double tempo = 120.0;
    bool playing = true;
    double ppqPosition = 0.0;
    juce::int64 timeInSamples = 0;
};
