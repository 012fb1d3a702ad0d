#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DravoAudioProcessor;

// The plug-in window: for now the host parameters as generic controls and one status line that
// follows the playing section and slot. Message thread only; it reads the processor's published
// values every 33 ms and writes nothing the audio thread reads.
class DravoAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit DravoAudioProcessorEditor (DravoAudioProcessor& owner);
    ~DravoAudioProcessorEditor() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // The text of the status line, as the last timer tick left it.
    juce::String getStatusText() const { return status.getText(); }

private:
    void timerCallback() override;
    juce::String describePlayback() const;

    DravoAudioProcessor& dravo;
    juce::GenericAudioProcessorEditor controls;
    juce::Label status;
    juce::int64 seenStateChanges = 0;
    juce::int64 seenKitChanges = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoAudioProcessorEditor)
};
