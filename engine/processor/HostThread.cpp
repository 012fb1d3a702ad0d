#include "engine/processor/HostThread.h"

#include <thread>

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

void runParameterMoves (const std::function<void()>& moves)
{
    if (! isPluginsOwnMessageThread())
    {
        moves();
        return;
    }
    std::thread elsewhere (moves);
    elsewhere.join();
}
} // namespace HostThread

namespace Dravo
{
HostDisplayNotices::HostDisplayNotices (juce::AudioProcessor& owner) : processor (owner) { startTimer (tickIntervalMs); }

HostDisplayNotices::~HostDisplayNotices() { stopTimer(); }

void HostDisplayNotices::tell (const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (! hostMayRunAnotherMessageThread() || (isOnMessageThread() && ! HostThread::isPluginsOwnMessageThread()))
    {
        processor.updateHostDisplay (details);
        return;
    }
    kept.fetch_or ((details.parameterInfoChanged ? parameterInfo : 0) | (details.nonParameterStateChanged ? unsavedChanges : 0));
}

void HostDisplayNotices::tellKept()
{
    if (kept.load() == 0 || ! isOnMessageThread() || HostThread::isPluginsOwnMessageThread())
        return;
    const auto what = kept.exchange (0);
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                     .withParameterInfoChanged ((what & parameterInfo) != 0)
                                     .withNonParameterStateChanged ((what & unsavedChanges) != 0));
}
} // namespace Dravo
