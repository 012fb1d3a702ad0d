#pragma once

#include "kit/platform/NamedLock.h"

#include <chrono>
#include <cstdint>
#include <vector>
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

// An instance of an older version in another process: it only flocks the lock file and writes no
// holding count, opening the file for each holding and closing it when it lets go. It takes the lock `times` times back to back, keeping it
// `hold` each time, and then ends (killed with the object at the latest). Forked: async-signal-safe calls only.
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

// Until the process sleeps (its state in /proc is "S"): blocked in a call, or between two tries
// of a lock. False after the suite's bound.
inline bool waitUntilAsleep (pid_t pid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    const auto statFile = juce::File ("/proc/" + juce::String ((int) pid) + "/stat");
    while (std::chrono::steady_clock::now() < end)
    {
        // "pid (name) S ...": the state follows the last parenthesis.
        const auto stat = statFile.loadFileAsString();
        if (stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('S'))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

// Another process that waits for a named lock (entering it with a long wait) while `holder`-like
// others keep it, and is then stopped (SIGSTOP) or killed, as a host that a debugger stops or the
// system ends while it waits. The child makes no promise about async-signal safety: fork it only
// from a test without threads of its own. Declare it after the test's home.
class WaiterThatStops
{
public:
    enum class Fate
    {
        stopped,
        killed
    };

    WaiterThatStops (const juce::String& lockName, Fate fate)
    {
        if (::pipe (toParent) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            zavrok::platform::NamedLock::setWaitLimit (std::chrono::seconds (30));
            (void) ! ::write (toParent[1], "w", 1);
            zavrok::platform::NamedLock lock (lockName);
            lock.enter();
            ::_exit (0);
        }
        pollfd p { toParent[0], POLLIN, 0 };
        char word = 0;
        // It has begun to enter, and sleeps between two tries: it waits.
        waiting = pid > 0 && ::poll (&p, 1, 30000) == 1 && ::read (toParent[0], &word, 1) == 1 && word == 'w' && waitUntilAsleep (pid);
        if (! waiting)
            return;
        if (fate == Fate::stopped)
        {
            ::kill (pid, SIGSTOP);
            int status = 0;
            waiting = ::waitpid (pid, &status, WUNTRACED) == pid && WIFSTOPPED (status);
        }
        else
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    ~WaiterThatStops()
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

    // True once it waited for the lock and was then stopped or killed.
    bool isReady() const { return waiting; }

    // Kills a stopped waiter now.
    void end()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        pid = -1;
    }

private:
    pid_t pid = -1;
    int toParent[2] { -1, -1 };
    bool waiting = false;
};

// A lock that keeps changing hands with no free moment between two holders, as when the next
// holder waits in flock itself and the kernel hands it on at once: a waiter that polls never finds
// it free, and tells the holders apart only by the holding count each one writes. One forked
// process stands for them all: it takes the lock, and from start() on writes a new holding count
// every `hold`, `holdings` times, then lets go and ends. Async-signal-safe calls only; killed
// with the object at the latest.
class LockChangingHands
{
public:
    LockChangingHands (const juce::String& lockName, int holdings, std::chrono::milliseconds hold)
    {
        const auto lockFile = zavrok::platform::NamedLock::lockFileFor (lockName);
        {
            zavrok::platform::NamedLock probe (lockName); // the folder and the file as the product makes them
            probe.enter();
        }
        const auto path = lockFile.getFullPathName().toStdString();
        if (::pipe (toParent) != 0 || ::pipe (go) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            const timespec pause { (time_t) (hold.count() / 1000), (long) (hold.count() % 1000) * 1000000L };
            const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
                ::_exit (1);
            (void) ! ::write (toParent[1], "h", 1);
            pollfd p { go[0], POLLIN, 0 };
            (void) ::poll (&p, 1, 30000);
            for (int i = 0; i < holdings; ++i)
            {
                std::uint64_t count = 0;
                (void) ! ::pread (fd, &count, sizeof (count), 0);
                ++count;
                (void) ! ::pwrite (fd, &count, sizeof (count), 0);
                ::nanosleep (&pause, nullptr);
            }
            ::_exit (0);
        }
        pollfd p { toParent[0], POLLIN, 0 };
        char word = 0;
        holding = pid > 0 && ::poll (&p, 1, 30000) == 1 && ::read (toParent[0], &word, 1) == 1 && word == 'h';
    }

    ~LockChangingHands()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        for (int fd : { toParent[0], toParent[1], go[0], go[1] })
            if (fd >= 0)
                ::close (fd);
    }

    // True once it holds the lock.
    bool isHolding() const { return holding; }

    // The holdings begin.
    void start() { (void) ! ::write (go[1], "g", 1); }

    // Waits until the last holder has let go; true when all went as planned.
    bool finish()
    {
        int status = -1;
        const bool ended = pid > 0 && ::waitpid (pid, &status, 0) == pid;
        pid = -1;
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

private:
    pid_t pid = -1;
    int toParent[2] { -1, -1 }, go[2] { -1, -1 };
    bool holding = false;
};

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
