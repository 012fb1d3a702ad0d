#pragma once
// What a DAW hears of an instance's unsaved changes: JUCE's VST3 wrapper turns a change notice
// with nonParameterStateChanged into the host's setDirty, and JUCE's VST3 hosting turns the
// plug-in's setDirty back into such a notice. This counts them, on the processor itself or on a
// hosted instance. It also counts what the host hears of parameters: JUCE's VST3 hosting turns the
// plug-in's beginEdit, performEdit and endEdit into a gesture's begin, a value change and a
// gesture's end (as do a host's own moves of a hosted parameter, which a test counts before).

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <vector>

class HostDirtyCounter : public juce::AudioProcessorListener
{
public:
    explicit HostDirtyCounter (juce::AudioProcessor& watched) : processor (watched) { processor.addListener (this); }
    ~HostDirtyCounter() override { processor.removeListener (this); }

    int count() const { return told.load(); }
    // How often the plug-in said its parameters' names, steps or texts changed (VST3's
    // restartComponent, which makes a host read them all again).
    int parameterInfoChanges() const { return infoChanged.load(); }

    // Every parameter notice so far: the value changes, and the gestures' begins and ends, each
    // with the parameter's index. Any thread.
    struct ParameterNotice
    {
        enum Kind
        {
            begin,
            change,
            end
        } kind;
        int index;
        float value; // for a change
    };
    std::vector<ParameterNotice> parameterNotices() const
    {
        const std::scoped_lock lock (noticesLock);
        return notices;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        record ({ ParameterNotice::change, index, value });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        record ({ ParameterNotice::begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        record ({ ParameterNotice::end, index, 0.0f });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++told;
        if (details.parameterInfoChanged)
            ++infoChanged;
    }

private:
    void record (ParameterNotice notice)
    {
        const std::scoped_lock lock (noticesLock);
        notices.push_back (notice);
    }

    juce::AudioProcessor& processor;
    std::atomic<int> told { 0 };
    std::atomic<int> infoChanged { 0 };
    mutable std::mutex noticesLock;
    std::vector<ParameterNotice> notices;
};
