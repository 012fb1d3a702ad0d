#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// From where the host hears of the plug-in's own changes. JUCE's VST3 wrapper calls the host's
// beginEdit, performEdit and endEdit, and its restartComponent and setDirty, on the thread JUCE
// takes as its message thread. On Linux that is the host's run-loop thread only while a plug-in
// window is attached to a host frame; otherwise it is a thread of JUCE's own that the host knows
// nothing of, and a DAW writing automation from an edit made there dies. Off the message thread
// the wrapper only stores a moved parameter's value and reports it from the next process() call,
// the route VST3 gives a plug-in that changes its own parameters (see HostParameterMove.h).
namespace HostThread
{
// True on JUCE's own plug-in message thread: the host's thread is elsewhere. Any thread.
bool isPluginsOwnMessageThread();
} // namespace HostThread

namespace Dravo
{
// What the host is told of unsaved changes, of parameter names and of the parameter values it
// heard of only through process() (setDirty, restartComponent and edits in a VST3 host):
// - unsaved changes at once from the message thread, the host's or JUCE's own: with the window
//   closed a VST3 host on Linux gets setDirty, and the restartComponent without flags JUCE's
//   wrapper sends beside it, from JUCE's thread, which DAWs take from any thread (Ardour 7.3 among
//   them), unlike an edit; from another thread (a host's state load) at the next tick;
// - parameter names only on the host's thread, so kept until a tick finds the window attached;
// - the values the plug-in moved while the host heard of them only through process() (which
//   JUCE 7's hosting keeps out of its own parameter values, and which some DAWs do not read), once
//   more as an edit without a gesture on the host's thread, at the first tick with the window
//   attached: the host-facing controller and the host's own view then hold what plays.
class HostDisplayNotices : private juce::Timer
{
public:
    // Message thread.
    explicit HostDisplayNotices (juce::AudioProcessor& processor);
    ~HostDisplayNotices() override;

    // Any thread but the audio thread.
    void tell (const juce::AudioProcessorListener::ChangeDetails& details);

    // Message thread: tells what is kept, what this thread may tell.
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
