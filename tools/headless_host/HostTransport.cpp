/*
 * Keeps the transport's position in both beats and samples. moveTo sets both from a beat position,
 * and advance adds one block's length to both while playing. getPosition reports them, with bars
 * derived from the fixed four beats per bar.
 */
#include "HostTransport.h"

#include <cmath>

void HostTransport::setSampleRate (double newSampleRate) { sampleRate = newSampleRate; }

void HostTransport::setTempo (double bpm) { tempo = bpm; }

void HostTransport::setPlaying (bool shouldPlay) { playing = shouldPlay; }

// At 48000 Hz and 120 bpm this is 48000 * 60 / 120 = 24000 samples per beat.
double HostTransport::getSamplesPerBeat() const { return sampleRate * 60.0 / tempo; }

void HostTransport::moveTo (double newPpqPosition)
{
    ppqPosition = newPpqPosition;
    timeInSamples = std::llround (newPpqPosition * getSamplesPerBeat());
}

void HostTransport::advance (int numSamples)
{
    if (! playing)
        return;

    timeInSamples += numSamples;
    // Beats are added on, not recomputed from timeInSamples, so after a tempo change later blocks
    // move at the new rate. For example, 512 samples at 24000 per beat add about 0.0213 beats.
    ppqPosition += numSamples / getSamplesPerBeat();
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostTransport::getPosition() const
{
    PositionInfo info;
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { beatsPerBar, 4 });
    info.setTimeInSamples (timeInSamples);
    info.setTimeInSeconds ((double) timeInSamples / sampleRate);
    info.setPpqPosition (ppqPosition);
    // With four beats per bar, ppq 9.5 gives bar 2, which starts at beat 8.
    info.setPpqPositionOfLastBarStart (std::floor (ppqPosition / beatsPerBar) * beatsPerBar);
    info.setBarCount ((juce::int64) std::floor (ppqPosition / beatsPerBar));
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}
