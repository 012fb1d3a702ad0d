#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The plug-in instance the host's wrapper creates. Constructed and destroyed on the message
// thread; prepareToPlay, releaseResources and the state calls come from the host's calling
// thread; processBlock runs on the audio thread.
class DravoAudioProcessor : public juce::AudioProcessor
{
public:
    DravoAudioProcessor();
    ~DravoAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState parameters;

private:
    // Whether the wrapper that creates this instance plays it as a MIDI effect (no audio buses).
    static bool isMidiEffectWrapper (juce::AudioProcessor::WrapperType);
    static BusesProperties busesForCurrentWrapper();

    void lookUpRawParameterValues();

    // Raw parameter values read by the audio thread: humanize, drift, chaos, speed, fillMode,
    // then the six row mutes. A missing parameter stays null and reads as 0.
    std::array<std::atomic<float>*, 11> rawParameterValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoAudioProcessor)
};
