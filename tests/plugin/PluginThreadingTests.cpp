#include "HostedPluginTest.h"

#include <atomic>
#include <thread>

namespace
{
using PluginThreadingTest = HostedPluginTest;

// Normalised values on every parameter's own grid (steps of 0.01, of a quarter for the speed,
// 0 or 1 for the switches), so the plug-in keeps them exactly.
float finalValueFor (int parameterIndex)
{
    const float floats[] = { 0.25f, 0.5f, 0.75f, 0.75f };
    return parameterIndex < 4 ? floats[parameterIndex] : (float) (parameterIndex % 2);
}

// Several threads move their own parameters while the test thread processes block after block.
// Every thread ends with a known value, which must reach the plug-in's processor (and so its
// saved state) once the next block is processed. A choice of "Section" makes the knobs show the
// chosen section's own values, so the last moves of the other parameters come after the last
// move of "Section" (Auto-Advance, under which the knobs play as they stand).
TEST_F (PluginThreadingTest, ParametersSetFromSeveralThreadsDuringProcessingAllArrive)
{
    const auto host = loadDravo (48000.0, 256);
    ASSERT_NE (host, nullptr);

    const auto& ids = dravoParameterIds();
    constexpr int numThreads = 4;
    constexpr int writesPerParameter = 3000;
    std::atomic<bool> processingStarted { false };
    std::atomic<int> finishedThreads { 0 }, randomDone { 0 };
    std::atomic<bool> sectionFinal { false };
    const int sectionIndex = ids.indexOf ("activeChainSlot");
    ASSERT_EQ (finalValueFor (sectionIndex), 1.0f) << "Section ends on Auto-Advance";

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t] {
            while (! processingStarted)
                std::this_thread::yield();

            juce::Random random (t + 1);
            for (int write = 0; write < writesPerParameter; ++write)
                for (int index = t; index < ids.size(); index += numThreads)
                    host->setParameterNormalised (ids[index], random.nextFloat());

            ++randomDone;
            for (int index = t; index < ids.size(); index += numThreads)
                if (index == sectionIndex)
                {
                    while (randomDone < numThreads)
                        std::this_thread::yield();
                    host->setParameterNormalised (ids[index], finalValueFor (index));
                    sectionFinal = true;
                }
            while (! sectionFinal)
                std::this_thread::yield();
            for (int index = t; index < ids.size(); index += numThreads)
                if (index != sectionIndex)
                    host->setParameterNormalised (ids[index], finalValueFor (index));

            ++finishedThreads;
        });
    }

    host->processBlock (host->getBlockSize());
    processingStarted = true;
    while (finishedThreads < numThreads)
        host->processBlock (host->getBlockSize());

    for (auto& thread : threads)
        thread.join();

    host->processBlock (host->getBlockSize());

    const auto copy = loadDravo();
    ASSERT_NE (copy, nullptr);
    copy->setState (host->getState());

    for (int index = 0; index < ids.size(); ++index)
    {
        SCOPED_TRACE (ids[index].toStdString());
        EXPECT_EQ (host->getParameterNormalised (ids[index]), finalValueFor (index));
        if (ids[index] == "activeChainSlot")
            continue; // not part of the parameter state tree; the song's state carries the section

        const auto saved = copy->getParameterNormalised (ids[index]);
        ASSERT_TRUE (saved.has_value());
        EXPECT_NEAR (*saved, finalValueFor (index), 1.0e-6);
    }
}
} // namespace
