#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

namespace zavrok::platform
{
// A lock shared by every thread of every process of this user, named like a system mutex.
// Two parts: a process-wide mutex per name (flock alone says nothing about threads sharing a
// descriptor) and flock(LOCK_EX) on a file "<name>.lock" in the per-user "ZAVROK" folder (mode
// 0600). Entering waits a bounded time for both parts together (waitLimit), so that a stopped or
// hung instance in another host that keeps the lock cannot freeze the message thread; it then
// gives up with isBusy() set. It also fails loudly (false, not busy) when the lock file cannot be
// opened, instead of pretending to hold the lock. Once a name has been waited for in vain, later
// entries of it in this process try once without waiting until one of them gets in, so that
// several calls in a row never add their waits up. Never on the audio thread.
class NamedLock
{
public:
    explicit NamedLock (const juce::String& name);
    ~NamedLock();

    bool enter();
    void exit();
    bool isHeld() const { return held; }
    // After an enter() that gave up: another holder (a thread or another process) kept the lock.
    bool isBusy() const { return busy; }

    // The lock file of a name, below the per-user folder; an empty File when there is none.
    static juce::File lockFileFor (const juce::String& name);

    // How long enter() waits for a holder to let go; the same for every name in the process.
    static constexpr std::chrono::milliseconds defaultWaitLimit { 2000 };
    static std::chrono::milliseconds waitLimit();
    // Tests shorten the wait; the product never calls this.
    static void setWaitLimit (std::chrono::milliseconds limit);

    struct NameState;

private:
    juce::String name;
    int descriptor = -1;
    bool held = false, busy = false;
    std::shared_ptr<NameState> state;

    JUCE_DECLARE_NON_COPYABLE (NamedLock)
};

// Enters on construction, exits on destruction; check isLocked() before writing.
class ScopedNamedLock
{
public:
    explicit ScopedNamedLock (const juce::String& name) : lock (name) { lock.enter(); }
    bool isLocked() const { return lock.isHeld(); }
    bool isBusy() const { return lock.isBusy(); }

private:
    NamedLock lock;
};
} // namespace zavrok::platform
