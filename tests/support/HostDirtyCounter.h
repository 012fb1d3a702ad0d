#pragma once
// What a DAW hears of an instance's unsaved changes: JUCE's VST3 wrapper turns a change notice
// with nonParameterStateChanged into the host's setDirty, and JUCE's VST3 hosting turns the
// plug-in's setDirty back into such a notice. This counts them, on the processor itself or on a
// hosted instance.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class HostDirtyCounter : public juce::AudioProcessorListener
{
public:
    explicit HostDirtyCounter (juce::AudioProcessor& watched) : processor (watched) { processor.addListener (this); }
    ~HostDirtyCounter() override { processor.removeListener (this); }

    int count() const { return told.load(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++told;
    }

private:
    juce::AudioProcessor& processor;
    std::atomic<int> told { 0 };
};
