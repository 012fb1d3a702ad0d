// Opening the window while other instances take the settings lock in turn.
#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/NamedLock.h"
#include "kit/dialogs/WelcomeDialog.h"
#include "kit/settings/SettingsStore.h"
#include "tests/support/FolderKeepingItsOwnModes.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/WindowTestSupport.h"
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

// Processes of this version that take the lock in turn, each keeping it `hold` and entering again
// at once, until the object goes (30 s at most, so that nothing outlives a broken test).
class InstancesTakingItInTurn
{
public:
    InstancesTakingItInTurn (const juce::String& lockName, int count, milliseconds hold)
    {
        if (::pipe (stop) != 0 || ::pipe (heldOnce) != 0)
            return;
        for (int i = 0; i < count; ++i)
        {
            const pid_t pid = ::fork();
            if (pid == 0)
            {
                ::close (stop[1]); // so that the parent's close ends the loop
                zavrok::platform::NamedLock::setWaitLimit (std::chrono::seconds (30)); // each waits its turn
                const auto end = Clock::now() + std::chrono::seconds (30);
                pollfd p { stop[0], POLLIN, 0 };
                bool told = false;
                while (::poll (&p, 1, 0) == 0 && Clock::now() < end)
                {
                    zavrok::platform::NamedLock lock (lockName);
                    if (! lock.enter())
                        continue;
                    if (! told)
                        (void) ! ::write (heldOnce[1], "h", 1);
                    told = true;
                    std::this_thread::sleep_for (hold);
                }
                ::_exit (0);
            }
            if (pid > 0)
                pids.push_back (pid);
        }
        // They take it in turn once one of them holds it.
        pollfd p { heldOnce[0], POLLIN, 0 };
        char word = 0;
        running = ! pids.empty() && ::poll (&p, 1, 30000) == 1 && ::read (heldOnce[0], &word, 1) == 1 && word == 'h';
    }

    ~InstancesTakingItInTurn()
    {
        ::close (stop[1]); // ends their loops
        for (auto pid : pids)
            ::waitpid (pid, nullptr, 0);
        for (int fd : { stop[0], heldOnce[0], heldOnce[1] })
            ::close (fd);
    }

    bool isRunning() const { return running; }

private:
    int stop[2] { -1, -1 }, heldOnce[2] { -1, -1 };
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

// A config folder on a file system that keeps modes of its own (vfat, exFAT, a CIFS share: a change
// of mode fails with EPERM), so that no lock file can be made owner-only. Where the lock's folder
// lets no one else in, the settings are kept: the first window shows the welcome card, as in any
// new home. Where it lets others in, the window says why the settings cannot be kept, once: the
// next window says nothing of it.
TEST (SettingsLockWindow, AFolderThatKeepsItsOwnModesKeepsTheSettingsOrTheWindowSaysOnceWhyNot)
{
    for (const bool othersKeptOut : { true, false })
    {
        SCOPED_TRACE (othersKeptOut ? "a folder that lets no one else in" : "a folder that lets others in");
        DravoTest::TemporaryHome home;
        const auto lockFolder = zavrok::platform::NamedLock::lockFileFor ("zavrok-test").getParentDirectory();
        const auto source = home.folder().getChildFile ("kept");
        ASSERT_TRUE (source.createDirectory());
        ASSERT_EQ (::chmod (source.getFullPathName().toRawUTF8(), othersKeptOut ? 0700 : 0711), 0);
        ASSERT_TRUE (lockFolder.createDirectory());
        DravoTest::FolderKeepingItsOwnModes folder (source, lockFolder);
        if (! folder.isMounted())
            GTEST_SKIP() << "needs root, FUSE and bindfs (tools/install-deps.sh)";

        DravoAudioProcessor processor;
        const auto settingsLock = zavrok::settingsLockName (zavrok::SettingsStore ("ZAVROK/Dravo").getSettingsFile());
        const juce::String notice = "Status: Settings cannot be kept - the lock file \"" + settingsLock
            + ".lock\" cannot be made owner-only (Operation not permitted), and its folder lets other users in";
        // A window made and never shown (a host measuring its view) does not take the notice.
        std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor()).reset();
        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE (opening == 0 ? "the first window on screen" : "the next window");
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            auto* window = dynamic_cast<DravoAudioProcessorEditor*> (editor.get());
            ASSERT_NE (window, nullptr);
            auto* welcome = dynamic_cast<zavrok::WelcomeDialog*> (DravoTest::findById (*window, "dravo-welcome"));
            ASSERT_NE (welcome, nullptr);
            EXPECT_EQ (welcome->isVisible(), othersKeptOut && opening == 0);
            if (othersKeptOut && opening == 0)
                welcome->getContinueButton().onClick(); // the settings keep that it was seen
            window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window->setVisible (true);
            if (! othersKeptOut && opening == 0)
            {
                EXPECT_TRUE (DravoTest::pumpUntil ([&] { return window->getStatusText() == notice; })) << window->getStatusText();
            }
            else
            {
                EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 5));
                EXPECT_NE (window->getStatusText(), notice);
            }
            editor.reset();
        }
    }
}

// The notice of a bridge that cannot start gives the reason before the folder: the folder's path
// is long, and the status line cuts what does not fit at its end.
TEST (SettingsLockWindow, TheNoticeOfABridgeThatCannotStartSaysWhyBeforeWhere)
{
    DravoTest::TemporaryHome home;
    const auto blocker = home.configFolder().getChildFile ("ZAVROK").getChildFile ("MCP");
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    DravoAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* window = dynamic_cast<DravoAudioProcessorEditor*> (editor.get());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);

    const juce::String why = "Status: Assistants cannot reach Dravo - Could not create MCP bridge folder: not a folder: ";
    ASSERT_TRUE (DravoTest::pumpUntil ([&] { return window->getStatusText().startsWith (why); })) << window->getStatusText();
    EXPECT_TRUE (window->getStatusText().startsWith (why + blocker.getFullPathName() + " (making ")) << window->getStatusText();
    auto* line = dynamic_cast<juce::Label*> (DravoTest::findById (*window, "status-line"));
    ASSERT_NE (line, nullptr);
    EXPECT_LE (line->getFont().getStringWidthFloat (why), (float) line->getWidth()) << "the reason shows whole";
    for (const float scale : { 0.5f, 1.0f, 2.0f })
        DravoTest::writePicture (DravoTest::pictureOf (*window, scale), "bridge-notice-" + juce::String (juce::roundToInt (scale * 100)));
    editor.reset();
}
