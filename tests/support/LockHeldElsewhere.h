#pragma once

#include "kit/platform/NamedLock.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace DravoTest
{
// Another process that keeps a named lock, as a stopped or hung instance in another host does:
// a forked child that flocks the lock's file and holds it until release() (or until it is killed
// with the object, or 30 s have passed). The child makes only async-signal-safe calls, so it may
// be forked from a process with a window and threads. Declare it after the test's home.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere (const juce::String& lockName)
        : name (lockName), lockFile (zavrok::platform::NamedLock::lockFileFor (lockName))
    {
        // The folder and the file as the product makes them (owner-only).
        {
            zavrok::platform::NamedLock probe (lockName);
            probe.enter();
        }
        const auto path = lockFile.getFullPathName().toStdString();
        if (::pipe (toParent) != 0 || ::pipe (toChild) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
            const char held = fd >= 0 && ::flock (fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void) ! ::write (toParent[1], &held, 1);
            // Never longer than the suite's bound: a caller that waits without a limit gets in
            // then, and the test fails instead of hanging.
            pollfd p { toChild[0], POLLIN, 0 };
            (void) ::poll (&p, 1, 30000);
            ::_exit (0);
        }

        // Waits for the child's word; bounded only so that a broken child cannot hang the suite.
        pollfd p { toParent[0], POLLIN, 0 };
        char held = 0;
        holding = pid > 0 && ::poll (&p, 1, 30000) == 1 && ::read (toParent[0], &held, 1) == 1 && held == 'y';
    }

    ~LockHeldElsewhere()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        for (int fd : { toParent[0], toParent[1], toChild[0], toChild[1] })
            if (fd >= 0)
                ::close (fd);
        forgetStuck();
    }

    // True once the child holds the lock.
    bool isHolding() const { return holding; }

    // Lets the lock go and waits until the child has ended.
    void release()
    {
        if (pid <= 0)
            return;
        const char go = 'g';
        (void) ! ::write (toChild[1], &go, 1);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
        holding = false;
    }

private:
    // This process remembers a holder it gave up on until it next gets in; entering the lock once
    // when the test ends keeps that from reaching later tests (and processes they fork).
    void forgetStuck() const
    {
        if (zavrok::platform::NamedLock::lockFileFor (name) != lockFile)
            return; // the test's home is gone: nothing may be made outside it
        zavrok::platform::NamedLock lock (name);
        lock.enter();
    }

    juce::String name;
    juce::File lockFile;
    pid_t pid = -1;
    int toParent[2] { -1, -1 }, toChild[2] { -1, -1 };
    bool holding = false;
};

// An instance of an older version in another process: it only flocks the lock file, writes no
// holding count and takes no part in the gate's queue, but opens the file for each holding and
// closes it when it lets go. It takes the lock `times` times back to back, keeping it `hold` each
// time, and then ends (killed with the object at the latest). Forked: async-signal-safe calls only.
class OlderInstanceTakingItBackToBack
{
public:
    OlderInstanceTakingItBackToBack (const juce::String& lockName, int times, std::chrono::milliseconds hold)
    {
        const auto lockFile = zavrok::platform::NamedLock::lockFileFor (lockName);
        {
            zavrok::platform::NamedLock probe (lockName); // the folder and the file as the product makes them
            probe.enter();
        }
        const auto path = lockFile.getFullPathName().toStdString();
        if (::pipe (toParent) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            const timespec pause { (time_t) (hold.count() / 1000), (long) (hold.count() % 1000) * 1000000L };
            for (int i = 0; i < times; ++i)
            {
                const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
                    ::_exit (1);
                if (i == 0)
                    (void) ! ::write (toParent[1], "h", 1);
                ::nanosleep (&pause, nullptr);
                ::flock (fd, LOCK_UN);
                ::close (fd);
            }
            ::_exit (0);
        }
        pollfd p { toParent[0], POLLIN, 0 };
        char held = 0;
        started = pid > 0 && ::poll (&p, 1, 30000) == 1 && ::read (toParent[0], &held, 1) == 1 && held == 'h';
    }

    ~OlderInstanceTakingItBackToBack()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        for (int fd : toParent)
            if (fd >= 0)
                ::close (fd);
    }

    // True once it holds the lock for the first time.
    bool isRunning() const { return started; }

    // Waits until it has taken the lock for the last time and let it go.
    bool finish()
    {
        int status = -1;
        const bool ended = pid > 0 && ::waitpid (pid, &status, 0) == pid;
        pid = -1;
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

private:
    pid_t pid = -1;
    int toParent[2] { -1, -1 };
    bool started = false;
};

// How many waiters have queued at the lock's gate so far (every entry of this version queues once).
inline juce::uint64 ticketsDrawn (const juce::String& lockName)
{
    juce::uint64 tickets = 0;
    const int gate = ::open (zavrok::platform::NamedLock::gateFileFor (lockName).getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (gate >= 0 && ::pread (gate, &tickets, sizeof (tickets), 0) != (ssize_t) sizeof (tickets))
        tickets = 0;
    if (gate >= 0)
        ::close (gate);
    return tickets;
}

// Whether a process waits in the lock's queue now: it keeps a ticket at the gate.
inline bool someoneQueuesAtTheGate (const juce::String& lockName)
{
    const int gate = ::open (zavrok::platform::NamedLock::gateFileFor (lockName).getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (gate < 0)
        return false;
    struct flock range
    {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = (off_t) zavrok::platform::NamedLock::firstTicketOffset;
    range.l_len = 0; // to the end
    const bool queued = ::fcntl (gate, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    ::close (gate);
    return queued;
}

// Runs `work` on a thread of its own while `holder` keeps its lock, and gives its result when it
// ends within a generous bound. When it does not (it waits for the lock without a limit), the
// holder lets go so that the thread can end, and the result is empty.
template <typename Result>
std::optional<Result> finishesWhileHeld (LockHeldElsewhere& holder, std::function<Result()> work)
{
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Result> result;
    bool done = false;
    std::thread worker ([&] {
        auto value = work();
        const std::lock_guard<std::mutex> guard (mutex);
        result = std::move (value);
        done = true;
        ended.notify_all();
    });

    bool inTime;
    {
        std::unique_lock<std::mutex> guard (mutex);
        inTime = ended.wait_for (guard, std::chrono::seconds (30), [&] { return done; });
    }
    if (! inTime)
        holder.release();
    worker.join();
    return inTime ? result : std::nullopt;
}

// Shortens the bounded wait of every named lock of this process for the object's lifetime.
class ShortLockWait
{
public:
    explicit ShortLockWait (std::chrono::milliseconds limit) : saved (zavrok::platform::NamedLock::waitLimit())
    {
        zavrok::platform::NamedLock::setWaitLimit (limit);
    }
    ~ShortLockWait() { zavrok::platform::NamedLock::setWaitLimit (saved); }

private:
    std::chrono::milliseconds saved;
};
} // namespace DravoTest
