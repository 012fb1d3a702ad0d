// How long entering a named lock waits when other processes take it in turn, that waiters which
// stop or die keep no one out, how one action's entries share one wait, and which lock files are
// refused. Holders and waiters are real processes; the files are in a temporary home.
#include "kit/platform/LockWaitBudget.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/QueuedTimedMutex.h"
#include "kit/settings/SettingsStore.h"

#include "tests/support/FolderKeepingItsOwnModes.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/ProcessPipe.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zavrok::platform;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace
{
using Pipe = DravoTest::ProcessPipe;

// Forked processes running `body`; killed and reaped when the test ends first.
struct Children
{
    std::vector<pid_t> pids;
    ~Children()
    {
        for (auto pid : pids)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }
    bool start (const std::function<void()>& body)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            body();
            ::_exit (0);
        }
        if (pid > 0)
            pids.push_back (pid);
        return pid > 0;
    }
};

struct Entry
{
    bool entered = false, busy = false;
    milliseconds waited {};
};

Entry enterOnce (const juce::String& name)
{
    const auto start = Clock::now();
    NamedLock lock (name);
    const bool entered = lock.enter();
    return { entered, lock.isBusy(), std::chrono::duration_cast<milliseconds> (Clock::now() - start) };
}

// Enters once on a thread of its own and gives the outcome when it ends within the suite's bound;
// when it does not (it waits for what keeps it out), `unblock` lets it end, and the outcome is empty.
std::optional<Entry> enterWithinTheSuitesBound (const juce::String& name, const std::function<void()>& unblock)
{
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Entry> entry;
    std::thread worker ([&] {
        const auto outcome = enterOnce (name);
        const std::lock_guard<std::mutex> guard (mutex);
        entry = outcome;
        ended.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> guard (mutex);
        inTime = ended.wait_for (guard, std::chrono::seconds (30), [&] { return entry.has_value(); });
    }
    if (! inTime)
        unblock();
    worker.join();
    return inTime ? entry : std::nullopt;
}
} // namespace

// The lock changes hands twice while C waits, each holder keeping it for less than C's patience
// but both together for more: each hand-over gives C its whole patience again, so C gets in after
// the second holder instead of calling the lock busy.
TEST (NamedLock, AWaiterWhosePatienceWouldEndBetweenTwoHandOversGetsIn)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-dravo-device-profile-store-v1";
    const milliseconds patience { 400 }, holding { 250 };
    DravoTest::ShortLockWait shortWait (patience);
    DravoTest::LockChangingHands holders (name, 2, holding);
    ASSERT_TRUE (holders.isHolding());
    holders.start();

    const auto c = enterOnce (name);
    EXPECT_TRUE (c.entered) << "C gave up after " << c.waited.count() << " ms";
    EXPECT_FALSE (c.busy);
    EXPECT_TRUE (holders.finish());
}

// Processes that wait for the lock while a holder keeps it all get in, and so does the holder that
// lets go and enters again at once: none of them is kept out for a whole wait.
TEST (NamedLock, EveryWaitingProcessGetsInAndSoDoesTheHolderEnteringAgain)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-dravo-user-patterns-v1";
    Children children;
    Pipe holding, mayGo, order;

    ASSERT_TRUE (children.start ([&] {
        NamedLock lock (name);
        holding.send (lock.enter() ? 'y' : 'n');
        if (mayGo.receive() != 'g')
            return;
        lock.exit();
        order.send (lock.enter() ? 'H' : 'h');
    }));
    ASSERT_EQ (holding.receive(), 'y');

    const std::string waiters = "1234";
    for (const char waiter : waiters)
    {
        Pipe started;
        ASSERT_TRUE (children.start ([&, waiter] {
            started.send ('s');
            NamedLock lock (name);
            const bool entered = lock.enter();
            lock.exit();
            order.send (entered ? waiter : '-');
        }));
        ASSERT_EQ (started.receive(), 's');
        ASSERT_TRUE (DravoTest::waitUntilAsleep (children.pids.back())) << "waiter " << waiter << " does not wait";
    }
    mayGo.send ('g');

    std::string cameIn;
    for (size_t i = 0; i < waiters.size() + 1; ++i)
        cameIn += order.receive();
    std::sort (cameIn.begin(), cameIn.end());
    EXPECT_EQ (cameIn, waiters + "H");
}

// The lock keeps changing hands, each holder keeping it for half the wait limit, so no entry gives
// up after one wait limit. One action's entries share one ceiling in all: when the holders are done
// within it, the action's first entry gets in; when they are not, it gives up at the action's end
// (although the lock is free later), and every later entry of the action, also of another, free
// lock, gives up at once. The next action waits again and gets in.
TEST (NamedLock, OneActionWaitsOneCeilingInAllAndNoMoreAfterAGiveUp)
{
    struct Case
    {
        int holdings; // each half a wait limit; four wait limits make the ceiling
        bool firstEntersWithinTheCeiling;
    };
    for (const auto c : { Case { 6, true }, Case { 11, false } })
    {
        SCOPED_TRACE (c.holdings);
        DravoTest::TemporaryHome home;
        const juce::String name = "zavrok-settings-f4046";
        // Long enough that a loaded machine writes each holding count within it.
        const milliseconds patience { 300 };
        DravoTest::ShortLockWait shortWait (patience);
        DravoTest::LockChangingHands holders (name, c.holdings, patience / 2);
        ASSERT_TRUE (holders.isHolding());
        holders.start();

        std::vector<Entry> entries;
        {
            const LockWaitBudget oneAction;
            for (const auto* lockName : { name.toRawUTF8(), name.toRawUTF8(), "zavrok-free-lock" })
                entries.push_back (enterOnce (lockName));
        }

        if (c.firstEntersWithinTheCeiling)
        {
            for (const auto& entry : entries)
                EXPECT_TRUE (entry.entered) << "gave up after " << entry.waited.count() << " ms";
        }
        else
        {
            for (const auto& entry : entries)
            {
                EXPECT_FALSE (entry.entered) << "waited beyond the action's end";
                EXPECT_TRUE (entry.busy);
            }
        }
        EXPECT_TRUE (holders.finish());
        EXPECT_TRUE (enterOnce (name).entered) << "the next action";
    }
}

// A process stopped (SIGSTOP) or killed while it waits for the lock keeps no one out: once the
// holder lets go, the lock is free and every entry takes it, also after an entry gave up on that
// holder while the stopped process waited. Each entry waits without a practical limit, so an entry
// that waited behind the stopped waiter would not end within the bound.
TEST (NamedLock, AStoppedOrKilledWaiterKeepsNoOneOutOfAFreeLock)
{
    using Fate = DravoTest::WaiterThatStops::Fate;
    struct Case
    {
        Fate fate;
        bool giveUpFirst;
        const char* what;
    };
    const Case cases[] = {
        { Fate::stopped, true, "a stopped waiter, after a give-up" },
        { Fate::stopped, false, "a stopped waiter" },
        { Fate::killed, true, "a killed waiter, after a give-up" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::TemporaryHome home;
        const juce::String name = "zavrok-dravo-device-profile-store-v1";
        Children children;
        Pipe holds, mayGo, gone;
        ASSERT_TRUE (children.start ([&] {
            NamedLock holder (name);
            holds.send (holder.enter() ? 'y' : 'n');
            if (mayGo.receive() != 'g')
                return;
            holder.exit();
            gone.send ('x');
        }));
        ASSERT_EQ (holds.receive(), 'y');
        DravoTest::WaiterThatStops waiter (name, c.fate);
        ASSERT_TRUE (waiter.isReady());

        if (c.giveUpFirst)
        {
            DravoTest::ShortLockWait shortWait (milliseconds (100));
            const auto whileHeld = enterOnce (name);
            EXPECT_FALSE (whileHeld.entered);
            EXPECT_TRUE (whileHeld.busy);
        }
        mayGo.send ('g');
        ASSERT_EQ (gone.receive(), 'x');

        DravoTest::ShortLockWait longWait (std::chrono::minutes (10));
        for (int i = 0; i < 3; ++i)
        {
            const auto entry = enterWithinTheSuitesBound (name, [&] { waiter.end(); });
            ASSERT_TRUE (entry.has_value()) << "entry " << i << " waited behind the waiter for a free lock";
            EXPECT_TRUE (entry->entered) << "entry " << i;
            EXPECT_FALSE (entry->busy) << "entry " << i;
        }
    }
}

// A stopped holder costs one wait: with a stopped waiter beside it, the action's first entry gives
// up after the wait limit and its later ones at once, and a later action gives up at once while
// that holder still keeps the lock (each entry of it would otherwise wait without a practical
// limit). Once the holder is gone, the lock is taken.
TEST (NamedLock, AStoppedWaiterBesideAStoppedHolderCostsNoMoreThanTheHolder)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-settings-f4046";
    DravoTest::LockHeldElsewhere stuck (name);
    ASSERT_TRUE (stuck.isHolding());
    DravoTest::WaiterThatStops waiter (name, DravoTest::WaiterThatStops::Fate::stopped);
    ASSERT_TRUE (waiter.isReady());

    {
        DravoTest::ShortLockWait shortWait (milliseconds (100));
        const LockWaitBudget oneAction;
        for (int i = 0; i < 3; ++i)
        {
            const auto entry = enterWithinTheSuitesBound (name, [&] { stuck.release(); });
            ASSERT_TRUE (entry.has_value());
            EXPECT_FALSE (entry->entered);
            EXPECT_TRUE (entry->busy);
        }
    }
    {
        DravoTest::ShortLockWait longWait (std::chrono::minutes (10));
        const auto later = enterWithinTheSuitesBound (name, [&] { stuck.release(); });
        ASSERT_TRUE (later.has_value()) << "a later action waited again for the holder it gave up on";
        EXPECT_FALSE (later->entered);
        EXPECT_TRUE (later->busy);
    }

    stuck.release();
    DravoTest::ShortLockWait shortWait (milliseconds (500));
    EXPECT_TRUE (enterOnce (name).entered) << "the holder is gone";
}

// A waiter's patience in the process-wide queue starts afresh each time the lock is handed on: A
// holds, B and then C queue, C with less patience than A's and B's holdings together but more than
// either; C gets in after B instead of giving up.
TEST (QueuedTimedMutex, AWaitersPatienceStartsAfreshAtEachHandOver)
{
    QueuedTimedMutex mutex;
    const milliseconds patience { 1000 }, holding { 600 };
    const auto noCeiling = Clock::now() + std::chrono::minutes (10);
    const auto untilWaiting = [&mutex] (int count) {
        const auto end = Clock::now() + std::chrono::seconds (30);
        while (mutex.waiting() < count && Clock::now() < end)
            std::this_thread::sleep_for (milliseconds (1));
        return mutex.waiting() >= count;
    };

    ASSERT_TRUE (mutex.lock (patience, noCeiling)); // A
    std::atomic<bool> bDone { false }, cIn { false }, bBeforeC { false };
    std::thread b ([&] {
        if (! mutex.lock (std::chrono::minutes (10), noCeiling))
            return;
        std::this_thread::sleep_for (holding);
        bDone = true;
        mutex.unlock();
    });
    ASSERT_TRUE (untilWaiting (1));
    std::thread c ([&] {
        cIn = mutex.lock (patience, noCeiling);
        bBeforeC = bDone.load();
        if (cIn)
            mutex.unlock();
    });
    ASSERT_TRUE (untilWaiting (2));
    std::this_thread::sleep_for (holding);
    mutex.unlock();
    b.join();
    c.join();
    EXPECT_TRUE (cIn) << "C gave up while the lock was handed on";
    EXPECT_TRUE (bBeforeC);
}

// A lock file that is not a plain file of this user's with no other name is refused and
// named; a file it links to keeps its bytes. A lock file another program made readable for others
// is made owner-only and used.
TEST (NamedLock, RefusesALockFileThatIsNotAPlainFileOfItsOwnAndNamesIt)
{
    const juce::String name = "zavrok-dravo-device-profile-store-v1";
    enum class Form
    {
        folder,
        link,
        hardLink,
        pipe
    };
    struct Case
    {
        Form form;
        const char* problem;
    };
    const Case cases[] = {
        { Form::folder, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is a folder" },
        { Form::link, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is a link" },
        { Form::hardLink, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" has other names (hard links)" },
        { Form::pipe, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is not a plain file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.problem);
        DravoTest::TemporaryHome home;
        const auto part = NamedLock::lockFileFor (name);
        ASSERT_TRUE (part.getParentDirectory().createDirectory());
        const auto kit = part.getParentDirectory().getChildFile ("kit.json");
        const juce::String kitText = "{\"name\": \"My kit\"}";
        ASSERT_TRUE (kit.replaceWithText (kitText));
        const auto path = part.getFullPathName().toRawUTF8();
        switch (c.form)
        {
        case Form::folder:
            ASSERT_TRUE (part.createDirectory());
            break;
        case Form::link:
            ASSERT_TRUE (kit.createSymbolicLink (part, false));
            break;
        case Form::hardLink:
            ASSERT_EQ (::link (kit.getFullPathName().toRawUTF8(), path), 0);
            break;
        case Form::pipe:
            ASSERT_EQ (::mkfifo (path, 0600), 0);
            break;
        }

        NamedLock lock (name);
        EXPECT_FALSE (lock.enter());
        EXPECT_FALSE (lock.isBusy());
        EXPECT_EQ (lock.getProblem(), juce::String (c.problem));
        EXPECT_EQ (NamedLock::lastProblemOnThisThread(), juce::String (c.problem));
        EXPECT_EQ (kit.loadFileAsString(), kitText) << "the other file was written";
    }

    DravoTest::TemporaryHome home;
    const auto lockFile = NamedLock::lockFileFor (name);
    ASSERT_TRUE (lockFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (lockFile.replaceWithText (""));
    ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0644), 0);
    NamedLock lock (name);
    EXPECT_TRUE (lock.enter()) << lock.getProblem();
    struct stat info
    {};
    ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

// Where the file system keeps modes of its own (vfat, exFAT, a CIFS share: a change of mode fails
// with EPERM), a lock file cannot be made owner-only. In a folder that lets no one else in, the
// lock is used as the file system allows, and the settings are kept; in a folder that lets others
// in, the lock is refused and named, and the settings store gives the reason once.
TEST (NamedLock, ALockFileThatCannotBeMadeOwnerOnlyIsUsedWhereItsFolderLetsNoOneElseIn)
{
    struct Case
    {
        mode_t folderMode;
        bool usable;
    };
    for (const auto c : { Case { 0700, true }, Case { 0711, false } })
    {
        SCOPED_TRACE (c.usable ? "a folder that lets no one else in" : "a folder that lets others in");
        DravoTest::TemporaryHome home;
        zavrok::SettingsStore settings ("ZAVROK/Dravo");
        const auto lockName = zavrok::settingsLockName (settings.getSettingsFile());
        const auto lockFolder = NamedLock::lockFileFor (lockName).getParentDirectory();
        const auto source = home.folder().getChildFile ("kept");
        ASSERT_TRUE (source.createDirectory());
        ASSERT_EQ (::chmod (source.getFullPathName().toRawUTF8(), c.folderMode), 0);
        ASSERT_TRUE (lockFolder.createDirectory());
        DravoTest::FolderKeepingItsOwnModes folder (source, lockFolder);
        if (! folder.isMounted())
            GTEST_SKIP() << "needs root, FUSE and bindfs (tools/install-deps.sh)";

        NamedLock lock (lockName);
        const auto expectedProblem = "the lock file \"" + lockName
            + ".lock\" cannot be made owner-only (Operation not permitted), "
              "and its folder lets other users in";
        if (c.usable)
        {
            EXPECT_TRUE (lock.enter()) << lock.getProblem();
            lock.exit();
            juce::NamedValueSet values;
            values.set ("scale", 1.5);
            EXPECT_TRUE (settings.setValues ("ui", values));
            EXPECT_EQ (settings.getNumber ("ui", "scale", 1.0), 1.5);
            EXPECT_EQ (zavrok::SettingsStore::takeProblemToReport(), juce::String());
        }
        else
        {
            EXPECT_FALSE (lock.enter());
            EXPECT_FALSE (lock.isBusy());
            EXPECT_EQ (lock.getProblem(), expectedProblem);
            EXPECT_FALSE (settings.setValue ("ui", "scale", 1.5));
            EXPECT_EQ (zavrok::SettingsStore::takeProblemToReport(), expectedProblem);
            bool lockedOut = false;
            EXPECT_TRUE (settings.readSection ("ui", &lockedOut).isVoid());
            EXPECT_TRUE (lockedOut);
            EXPECT_EQ (zavrok::SettingsStore::takeProblemToReport(), juce::String()) << "said twice";
        }
    }
}

// Where the file system takes a change of mode and keeps the old one (ntfs-3g without permissions),
// a lock file stays readable by others after it was made owner-only. It is looked at again: in a
// folder that lets others in, it is refused with the reason, since another user could open and
// lock it and keep this user's saves out; in a folder that lets no one else in, it is used.
TEST (NamedLock, ALockFileWhoseModeDidNotTakeIsRefusedWhereOthersCouldReachIt)
{
    for (const bool othersKeptOut : { true, false })
    {
        SCOPED_TRACE (othersKeptOut ? "a folder that lets no one else in" : "a folder that lets others in");
        DravoTest::TemporaryHome home;
        const juce::String name = "zavrok-dravo-device-profile-store-v1";
        const auto lockFolder = NamedLock::lockFileFor (name).getParentDirectory();
        const auto source = home.folder().getChildFile ("kept");
        ASSERT_TRUE (source.createDirectory());
        ASSERT_EQ (::chmod (source.getFullPathName().toRawUTF8(), othersKeptOut ? 0700 : 0755), 0);
        ASSERT_TRUE (lockFolder.createDirectory());
        DravoTest::FolderKeepingItsOwnModes folder (source, lockFolder, DravoTest::FolderKeepingItsOwnModes::ModeChanges::ignored);
        if (! folder.isMounted())
            GTEST_SKIP() << "needs root, FUSE and bindfs (tools/install-deps.sh)";

        NamedLock lock (name);
        if (othersKeptOut)
        {
            EXPECT_TRUE (lock.enter()) << lock.getProblem();
            continue;
        }
        EXPECT_FALSE (lock.enter());
        EXPECT_FALSE (lock.isBusy());
        EXPECT_EQ (lock.getProblem(),
                   "the lock file \"" + name
                       + ".lock\" keeps mode 0644 when made owner-only, and its folder lets other users in: "
                         "others could reach it");
        struct stat info
        {};
        ASSERT_EQ (::stat (NamedLock::lockFileFor (name).getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0644u) << "the file system kept its mode";
    }
}
