#include "engine/processor/HostThread.h"

#include "engine/processor/HostParameterMove.h"

namespace
{
// The name JUCE's Linux plug-in wrappers give the message thread they run while no host run loop
// drives JUCE's events.
const char* const pluginsOwnMessageThreadName = "JUCE Plugin Message Thread";

bool isOnMessageThread()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

// Only JUCE's VST3 wrapper on Linux runs a message thread of its own beside the host's.
bool hostMayRunAnotherMessageThread()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST3;
#else
    return false;
#endif
}

bool isHostsThread() { return isOnMessageThread() && ! HostThread::isPluginsOwnMessageThread(); }
} // namespace

namespace HostThread
{
bool isPluginsOwnMessageThread()
{
    if (! isOnMessageThread())
        return false;
    const auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->getThreadName() == pluginsOwnMessageThreadName;
}
} // namespace HostThread

namespace Dravo
{
HostDisplayNotices::HostDisplayNotices (juce::AudioProcessor& owner) : processor (owner) { startTimer (tickIntervalMs); }

HostDisplayNotices::~HostDisplayNotices()
{
    stopTimer();
    HostParameterMove::forgetMovesOf (processor.getParameters());
}

void HostDisplayNotices::tell (const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (! hostMayRunAnotherMessageThread() || isHostsThread())
    {
        processor.updateHostDisplay (details);
        return;
    }
    // Unsaved changes are told from either message thread at once; from another thread (a
    // host's state load while JUCE runs its own message thread) at the next tick.
    const bool unsavedNow = details.nonParameterStateChanged && isOnMessageThread();
    if (unsavedNow)
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    kept.fetch_or ((details.parameterInfoChanged ? parameterInfo : 0)
                   | (details.nonParameterStateChanged && ! unsavedNow ? unsavedChanges : 0));
}

void HostDisplayNotices::tellKept()
{
    if (! isOnMessageThread())
        return;
    const bool hostsThread = isHostsThread();
    if (hostsThread && hostMayRunAnotherMessageThread())
    {
        // The window is attached: what reached the host only through process() is told again as
        // an edit, which sets the host-facing controller's value and the host's own. No gesture:
        // the host records no automation of it and takes no undo step.
        for (auto* parameter : HostParameterMove::takeMovesTheHostMissed (processor.getParameters()))
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }

    // Off the host's thread the names stay kept.
    const auto what = hostsThread ? kept.exchange (0) : kept.fetch_and (~unsavedChanges);
    const bool info = hostsThread && (what & parameterInfo) != 0;
    const bool unsaved = (what & unsavedChanges) != 0;
    if (info || unsaved)
        processor.updateHostDisplay (
            juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (info).withNonParameterStateChanged (unsaved));
}
} // namespace Dravo
