#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// From where the host hears of the plug-in's own changes. JUCE's VST3 wrapper calls the host's
// beginEdit, performEdit and endEdit, and its restartComponent and setDirty, on the thread JUCE
// takes as its message thread. On Linux that is the host's run-loop thread only while a plug-in
// window is attached to a host frame; otherwise it is a thread of JUCE's own that the host knows
// nothing of, and a DAW writing automation from such a call dies. Off the message thread the
// wrapper only stores a moved parameter's value and reports it from the next process() call, the
// route VST3 gives a plug-in that changes its own parameters.
namespace HostThread
{
// True on JUCE's own plug-in message thread: the host's thread is elsewhere. Any thread.
bool isPluginsOwnMessageThread();

// Runs moves of host parameters so that the host hears of them on a thread it expects: here as
// they are where this is the host's thread (the window is attached) or no message thread at all;
// from JUCE's own message thread on a short-lived thread of their own while this one waits, so
// that the wrapper reports them through process(). Every listener still hears the move before
// this returns.
void runParameterMoves (const std::function<void()>& moves);
} // namespace HostThread

namespace Dravo
{
// What the host is told of parameter names and of unsaved changes (restartComponent and setDirty
// in a VST3 host): at once on the host's thread, else kept until a tick of the message thread
// finds it is the host's (the window is attached), so that nothing reaches the host from a thread
// it does not expect. A VST3 host on Linux without the window hears of neither until the window
// opens; its parameters still reach it through process().
class HostDisplayNotices : private juce::Timer
{
public:
    // Message thread.
    explicit HostDisplayNotices (juce::AudioProcessor& processor);
    ~HostDisplayNotices() override;

    // Any thread but the audio thread.
    void tell (const juce::AudioProcessorListener::ChangeDetails& details);

    // Message thread: tells what is kept when this is the host's thread.
    void tellKept();

    static constexpr int tickIntervalMs = 100;

private:
    void timerCallback() override { tellKept(); }

    enum Kept
    {
        parameterInfo = 1,
        unsavedChanges = 2
    };

    juce::AudioProcessor& processor;
    std::atomic<int> kept { 0 };

    JUCE_DECLARE_NON_COPYABLE (HostDisplayNotices)
};
} // namespace Dravo
