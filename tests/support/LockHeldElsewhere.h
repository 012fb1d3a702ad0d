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
