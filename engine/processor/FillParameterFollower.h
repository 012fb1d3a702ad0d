#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Notices every change of one parameter, from whatever thread sets it, and calls back on the
// message thread so that the change can be followed there.
//
// A VST3 host's automation sets the parameter on the audio thread, where the listener only marks
// the change. Nothing there may wake the message thread: in JUCE 7.0.5 on Linux, posting a
// message (AsyncUpdater, callAsync) takes the message queue's lock, may grow its array and writes
// to a socket, and starting a timer takes the timer thread's lock. So a short timer runs for the
// instance's life and costs one atomic read per tick while nothing changed.
class FillParameterFollower : private juce::AudioProcessorParameter::Listener, private juce::Timer
{
public:
    // Message thread. onChange runs on the message thread after a change, until it takes it.
    FillParameterFollower (juce::AudioProcessorParameter& parameter, std::function<void()> onChange);
    ~FillParameterFollower() override;

    // Any thread: whether the parameter changed since the change was last taken or discarded.
    bool hasChange() const { return changed.load (std::memory_order_acquire); }
    // Any thread: true once per change.
    bool takeChange() { return changed.exchange (false, std::memory_order_acq_rel); }
    // Any thread: a change to follow, as if the parameter had just moved.
    void markChange() { changed.store (true, std::memory_order_release); }

    // Short enough that the fill starts within a fraction of a beat, and no longer than the
    // window's own refresh.
    static constexpr int tickIntervalMs = 30;

private:
    void parameterValueChanged (int, float) override { changed.store (true, std::memory_order_release); }
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;

    juce::AudioProcessorParameter& parameter;
    std::function<void()> onChange;
    std::atomic<bool> changed { false };

    JUCE_DECLARE_NON_COPYABLE (FillParameterFollower)
};
