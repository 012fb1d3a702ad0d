// Opening the window while other instances take the settings lock in turn.
#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/NamedLock.h"
#include "kit/settings/SettingsStore.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Processes of this version that take the lock in turn, each keeping it `hold` and queueing again
// at once, until the object goes (30 s at most, so that nothing outlives a broken test).
class InstancesTakingItInTurn
{
public:
    InstancesTakingItInTurn (const juce::String& lockName, int count, milliseconds hold)
    {
        if (::pipe (stop) != 0)
            return;
        const auto before = DravoTest::ticketsDrawn (lockName);
        for (int i = 0; i < count; ++i)
        {
            const pid_t pid = ::fork();
            if (pid == 0)
            {
                ::close (stop[1]); // so that the parent's close ends the loop
                zavrok::platform::NamedLock::setWaitLimit (std::chrono::seconds (30)); // each waits its turn
                const auto end = Clock::now() + std::chrono::seconds (30);
                pollfd p { stop[0], POLLIN, 0 };
                while (::poll (&p, 1, 0) == 0 && Clock::now() < end)
                {
                    zavrok::platform::NamedLock lock (lockName);
                    if (lock.enter())
                        std::this_thread::sleep_for (hold);
                }
                ::_exit (0);
            }
            if (pid > 0)
                pids.push_back (pid);
        }
        // Every one of them has queued once.
        const auto end = Clock::now() + std::chrono::seconds (30);
        while (DravoTest::ticketsDrawn (lockName) < before + (juce::uint64) count && Clock::now() < end)
            std::this_thread::sleep_for (milliseconds (1));
        running = DravoTest::ticketsDrawn (lockName) >= before + (juce::uint64) count;
    }

    ~InstancesTakingItInTurn()
    {
        ::close (stop[1]); // ends their loops
        for (auto pid : pids)
            ::waitpid (pid, nullptr, 0);
        ::close (stop[0]);
    }

    bool isRunning() const { return running; }

private:
    int stop[2] { -1, -1 };
    std::vector<pid_t> pids;
    bool running = false;
};

milliseconds timeToOpenAndClose (DravoAudioProcessor& processor)
{
    const auto start = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (editor, nullptr);
    editor.reset();
    return std::chrono::duration_cast<milliseconds> (Clock::now() - start);
}
} // namespace

// Twelve other instances take the settings lock in turn, a round of them lasting longer than one
// action may wait. Opening the window reads the settings several times; together those reads
// wait one ceiling at most: once one gives up, the rest give up at once (each used to wait up to
// the ceiling again).
TEST (SettingsLockWindow, OpeningTheWindowWaitsForTheSettingsOneCeilingInAll)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    processor.telemetryClient.markWelcomeShown();
    const auto unhindered = timeToOpenAndClose (processor);

    const milliseconds patience { 500 };
    DravoTest::ShortLockWait shortWait (patience);
    const auto ceiling = zavrok::platform::NamedLock::waitCeiling();
    const auto settingsFile = zavrok::SettingsStore ("ZAVROK/Dravo").getSettingsFile();
    InstancesTakingItInTurn others (zavrok::settingsLockName (settingsFile), 12, patience / 2);
    ASSERT_TRUE (others.isRunning());

    const auto hindered = timeToOpenAndClose (processor);
    EXPECT_LT (hindered, unhindered + ceiling + std::chrono::seconds (2))
        << "opened in " << hindered.count() << " ms, " << unhindered.count() << " ms without other instances";
}
