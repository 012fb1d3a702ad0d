// How long entering a named lock waits when other processes take it in turn, in what order
// waiting processes get in, how one action's entries share one wait, and which lock files are
// refused. Holders are real processes; the files are in a temporary home.
#include "kit/platform/LockWaitBudget.h"
#include "kit/platform/NamedLock.h"

#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/ProcessPipe.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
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

// Until the lock's queue has drawn `count` tickets (the suite's bound at most).
bool waitForTickets (const juce::String& name, juce::uint64 count)
{
    const auto end = Clock::now() + std::chrono::seconds (30);
    while (DravoTest::ticketsDrawn (name) < count)
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for (milliseconds (1));
    }
    return true;
}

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

void holdFor (milliseconds time) { std::this_thread::sleep_for (time); }
} // namespace

// A holds the lock, then B, while C waits with less patience than the two holdings together:
// each hand-over gives C its whole patience again, so C gets in after B instead of calling the
// lock busy. Holders of this version (a holding count) and an older instance that writes no count
// and takes it twice back to back (its closes of the lock file tell the hand-over).
TEST (NamedLock, AWaiterWhosePatienceWouldEndBetweenTwoHandOversGetsIn)
{
    const milliseconds patience { 250 }, holding { 180 };
    for (const bool older : { false, true })
    {
        SCOPED_TRACE (older ? "an older instance" : "holders of this version");
        DravoTest::TemporaryHome home;
        const juce::String name = "zavrok-dravo-device-profile-store-v1";
        DravoTest::ShortLockWait shortWait (patience);
        Children children;
        Pipe aHolds, aMayGo, bIsIn;
        std::optional<DravoTest::OlderInstanceTakingItBackToBack> olderInstance;

        if (older)
        {
            olderInstance.emplace (name, 2, holding);
            ASSERT_TRUE (olderInstance->isRunning());
        }
        else
        {
            const auto before = DravoTest::ticketsDrawn (name);
            ASSERT_TRUE (children.start ([&] {
                NamedLock a (name);
                aHolds.send (a.enter() ? 'y' : 'n');
                if (aMayGo.receive() == 'g')
                    holdFor (holding);
            }));
            ASSERT_EQ (aHolds.receive(), 'y');
            ASSERT_TRUE (children.start ([&] {
                NamedLock::setWaitLimit (std::chrono::seconds (30)); // B waits for A, whatever the machine's pace
                NamedLock b (name);
                if (! b.enter())
                    return;
                bIsIn.send ('b');
                holdFor (holding);
            }));
            ASSERT_TRUE (waitForTickets (name, before + 2)) << "B did not queue behind A";
            aMayGo.send ('g');
        }

        const auto c = enterOnce (name);
        EXPECT_TRUE (c.entered) << "C gave up after " << c.waited.count() << " ms";
        EXPECT_FALSE (c.busy);
        if (! older)
        {
            EXPECT_TRUE (bIsIn.hasData()) << "B came before C";
        }
        if (older)
        {
            EXPECT_TRUE (olderInstance->finish());
        }
    }
}

// Processes that queue for the lock get in in the order they came, and the holder that lets go
// and enters again at once comes after all of them.
TEST (NamedLock, ProcessesGetInInTheOrderTheyCame)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-dravo-user-patterns-v1";
    DravoTest::ShortLockWait longWait (std::chrono::seconds (30)); // every child waits as long as it takes
    Children children;
    Pipe holding, mayGo, order;

    auto tickets = DravoTest::ticketsDrawn (name);
    ASSERT_TRUE (children.start ([&] {
        NamedLock lock (name);
        holding.send (lock.enter() ? 'y' : 'n');
        if (mayGo.receive() != 'g')
            return;
        lock.exit();
        if (lock.enter())
            order.send ('H');
    }));
    ASSERT_EQ (holding.receive(), 'y');
    ++tickets;

    const std::string waiters = "1234";
    for (const char waiter : waiters)
    {
        ASSERT_TRUE (children.start ([&, waiter] {
            NamedLock lock (name);
            if (lock.enter())
                order.send (waiter);
        }));
        ASSERT_TRUE (waitForTickets (name, ++tickets)) << "waiter " << waiter << " did not queue";
    }
    mayGo.send ('g');

    std::string cameIn;
    for (size_t i = 0; i < waiters.size() + 1; ++i)
        cameIn += order.receive();
    EXPECT_EQ (cameIn, waiters + "H");
}

// Eleven processes queue for the lock ahead of this one, each keeping it for half the wait limit,
// so the lock keeps changing hands and no entry gives up after one wait limit. One action's
// entries share one ceiling in all: the first gives up at the action's end, every later one (also
// of another, free lock) at once. The next action waits again and gets in.
TEST (NamedLock, OneActionWaitsOneCeilingInAllAndNoMoreAfterAGiveUp)
{
    DravoTest::TemporaryHome home;
    const juce::String name = "zavrok-settings-f4046";
    // Long enough that a loaded machine hands the lock on within it.
    const milliseconds patience { 300 };
    DravoTest::ShortLockWait shortWait (patience);
    const auto ceiling = NamedLock::waitCeiling();
    Children children;
    Pipe firstHolds, mayGo, done;

    auto tickets = DravoTest::ticketsDrawn (name);
    const int queued = 10;
    for (int i = 0; i <= queued; ++i)
    {
        ASSERT_TRUE (children.start ([&, i] {
            NamedLock::setWaitLimit (std::chrono::seconds (30)); // they wait their turn, whatever the machine's pace
            NamedLock lock (name);
            const bool entered = lock.enter();
            if (i == 0)
                firstHolds.send (entered ? 'y' : 'n');
            if (entered && (i > 0 || mayGo.receive() == 'g'))
                holdFor (patience / 2);
            lock.exit();
            done.send (entered ? 'y' : 'n');
        }));
        if (i == 0)
        {
            ASSERT_EQ (firstHolds.receive(), 'y');
        }
        ASSERT_TRUE (waitForTickets (name, ++tickets)) << "holder " << i << " did not queue";
    }
    mayGo.send ('g');

    std::vector<Entry> entries;
    const auto start = Clock::now();
    {
        const LockWaitBudget oneAction;
        for (const auto* lockName : { name.toRawUTF8(), name.toRawUTF8(), "zavrok-free-lock" })
            entries.push_back (enterOnce (lockName));
    }
    const auto inAll = Clock::now() - start;

    for (const auto& entry : entries)
    {
        EXPECT_FALSE (entry.entered);
        EXPECT_TRUE (entry.busy);
    }
    EXPECT_GE (entries[0].waited, ceiling - milliseconds (5)) << "gave up while the lock kept changing hands";
    EXPECT_LT (entries[1].waited, patience) << "a later entry of the same action waited again";
    EXPECT_LT (entries[2].waited, patience) << "a later entry of the same action waited again";
    EXPECT_LT (inAll, ceiling + 2 * patience);

    for (int i = 0; i <= queued; ++i)
        EXPECT_EQ (done.receive(), 'y') << "holder " << i;
    EXPECT_TRUE (enterOnce (name).entered) << "the next action";
}

// A lock file or gate that is not a plain file of this user's with no other name is refused and
// named; a file it links to keeps its bytes. A lock file another program made readable for others
// is made owner-only and used.
TEST (NamedLock, RefusesALockFileOrGateThatIsNotAPlainFileOfItsOwnAndNamesIt)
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
        const char* extension;
        Form form;
        const char* problem;
    };
    const Case cases[] = {
        { ".lock", Form::folder, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is a folder" },
        { ".lock", Form::link, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is a link" },
        { ".lock", Form::hardLink, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" has other names (hard links)" },
        { ".lock", Form::pipe, "the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is not a plain file" },
        { ".gate", Form::folder, "the lock's gate \"zavrok-dravo-device-profile-store-v1.gate\" is a folder" },
        { ".gate", Form::link, "the lock's gate \"zavrok-dravo-device-profile-store-v1.gate\" is a link" },
        { ".gate", Form::hardLink, "the lock's gate \"zavrok-dravo-device-profile-store-v1.gate\" has other names (hard links)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.problem);
        DravoTest::TemporaryHome home;
        const auto part = (juce::String (c.extension) == ".lock" ? NamedLock::lockFileFor (name) : NamedLock::gateFileFor (name));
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
