#include "engine/processor/HostParameterMove.h"

#include "engine/processor/HostThread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
// Whether a VST3 host hears of a move made on this thread only through process(): JUCE's VST3
// wrapper on Linux sends edits from its message thread alone, which is the host's only while a
// window is attached.
bool theHostHearsOnlyThroughProcess()
{
#if JUCE_LINUX || JUCE_BSD
    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_VST3)
        return false;
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || ! messageManager->isThisTheMessageThread() || HostThread::isPluginsOwnMessageThread();
#else
    return false;
#endif
}

// Parameters of every instance in the process that the host heard of only through process(),
// told once more when an instance's window is attached. Never the audio thread.
std::mutex missedLock;
std::vector<juce::AudioProcessorParameter*> missedByTheHost;
// How many such moves each parameter has had, for as long as its processor lives.
std::vector<std::pair<juce::AudioProcessorParameter*, juce::uint64>> missedCounts;

// counts: a move of the plug-in's own (not one that only shows what the host chose) counts.
void noteMissed (juce::AudioProcessorParameter& parameter, bool counts = true)
{
    const std::scoped_lock lock (missedLock);
    if (std::find (missedByTheHost.begin(), missedByTheHost.end(), &parameter) == missedByTheHost.end())
        missedByTheHost.push_back (&parameter);
    if (! counts)
        return;
    const auto counted
        = std::find_if (missedCounts.begin(), missedCounts.end(), [&] (const auto& entry) { return entry.first == &parameter; });
    if (counted != missedCounts.end())
        ++counted->second;
    else
        missedCounts.emplace_back (&parameter, 1);
}

// Parameters whose move could not start a thread of its own, until a block of their processor
// tells their listeners. Shared by the instances of the process and read by their audio threads,
// so slots are taken and freed without a lock; a block reads each parameter's value when it tells
// of it. Far more slots than all parameters of a few instances moved at once.
std::array<std::atomic<juce::AudioProcessorParameter*>, 256> movesForNextBlock {};
// How many slots hold a move: a block looks at the slots only when one does. A slot taken just as
// a block reads 0 is told by the next block.
std::atomic<int> movesWaiting { 0 };

bool keepForNextBlock (juce::AudioProcessorParameter& parameter)
{
    for (auto& slot : movesForNextBlock)
        if (slot.load() == &parameter)
            return true;
    for (auto& slot : movesForNextBlock)
    {
        juce::AudioProcessorParameter* empty = nullptr;
        if (slot.compare_exchange_strong (empty, &parameter))
        {
            movesWaiting.fetch_add (1);
            return true;
        }
    }
    return false;
}

void move (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    const auto edit = [&parameter, normalisedValue] {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    };
    if (theHostHearsOnlyThroughProcess())
        noteMissed (parameter);
    if (! HostThread::isPluginsOwnMessageThread())
    {
        edit();
        return;
    }

    // Off the message thread the wrapper reports the move through process() and sends no edit.
    try
    {
        std::thread elsewhere (edit);
        elsewhere.join();
        return;
    }
    catch (const std::system_error&)
    {
        // No thread to be had. Let out, the exception would end JUCE's message thread, and with
        // it the timers, the MCP bridge and the host's unload, which waits for that thread.
    }
    // Set now, so that what reads the parameter sees the move; told from the next block. Without
    // a gesture, as any value a plug-in reports from process().
    parameter.setValue (normalisedValue);
    if (! keepForNextBlock (parameter))
        parameter.sendValueChangedMessageToListeners (normalisedValue); // more waiting moves than slots: cannot happen
}
} // namespace

namespace HostParameterMove
{
bool isSameSetting (const juce::AudioProcessorParameter& parameter, float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return false;
    if (a == b)
        return true; // the common case, every block, costs no conversion

    // A switch is on from 0.5 up, as it reads itself.
    if (parameter.isBoolean())
        return (a >= 0.5f) == (b >= 0.5f);

    // A stepped parameter means its step: a host's value a hair off the step chooses the same one.
    if (parameter.isDiscrete())
    {
        const int last = juce::jmax (1, parameter.getNumSteps() - 1);
        const auto stepOf = [last] (float v) { return juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * (float) last); };
        return stepOf (a) == stepOf (b);
    }

    // A ranged one stores its snapped value, so compare what each would store.
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, a)))
            == range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, b)));
    }
    return a == b;
}

bool toNormalised (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    if (isSameSetting (parameter, parameter.getValue(), normalisedValue))
        return false;

    move (parameter, normalisedValue);
    return true;
}

void tellSet (juce::AudioProcessorParameter& parameter) { move (parameter, parameter.getValue()); }

bool toPlain (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return false;
    return toNormalised (*parameter, parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (plainValue)));
}
} // namespace HostParameterMove

namespace HostParameterMove
{
void reportMovesWithBlock (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters)
{
    if (movesWaiting.load() == 0)
        return;
    for (auto& slot : movesForNextBlock)
    {
        auto* parameter = slot.load (std::memory_order_relaxed);
        if (parameter == nullptr || ! processorsParameters.contains (parameter) || ! slot.compare_exchange_strong (parameter, nullptr))
            continue;
        movesWaiting.fetch_sub (1);
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
}

void noteMovedByTheAudioThread (juce::AudioProcessorParameter& parameter)
{
#if JUCE_LINUX || JUCE_BSD
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST3)
        noteMissed (parameter, false);
#else
    juce::ignoreUnused (parameter);
#endif
}

std::vector<juce::AudioProcessorParameter*> takeMovesTheHostMissed (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters)
{
    std::vector<juce::AudioProcessorParameter*> taken;
    const std::scoped_lock lock (missedLock);
    for (auto it = missedByTheHost.begin(); it != missedByTheHost.end();)
    {
        if (processorsParameters.contains (*it))
        {
            taken.push_back (*it);
            it = missedByTheHost.erase (it);
        }
        else
            ++it;
    }
    return taken;
}

juce::uint64 countMovesTheHostMissed (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters)
{
    juce::uint64 count = 0;
    const std::scoped_lock lock (missedLock);
    for (const auto& [parameter, moves] : missedCounts)
        if (processorsParameters.contains (parameter))
            count += moves;
    return count;
}

void forgetMovesOf (const juce::Array<juce::AudioProcessorParameter*>& processorsParameters)
{
    takeMovesTheHostMissed (processorsParameters);
    {
        const std::scoped_lock lock (missedLock);
        missedCounts.erase (std::remove_if (missedCounts.begin(), missedCounts.end(),
                                            [&] (const auto& entry) { return processorsParameters.contains (entry.first); }),
                            missedCounts.end());
    }
    for (auto& slot : movesForNextBlock)
        if (auto* parameter = slot.load(); parameter != nullptr && processorsParameters.contains (parameter))
            slot.compare_exchange_strong (parameter, nullptr);
}
} // namespace HostParameterMove
