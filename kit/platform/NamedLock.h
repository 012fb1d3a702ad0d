#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

namespace zavrok::platform
{
// A lock shared by every thread of every process of this user, named like a system mutex.
// Three parts, taken in this order: a process-wide queue per name (waiting threads get in in the
// order they came; flock alone would let the thread that lets go win again), the gate "<name>.gate"
// and the lock itself, flock(LOCK_EX) on "<name>.lock", both files in the per-user "ZAVROK" folder
// (mode 0600). A process waits for the lock while it holds the gate and lets the gate go once it
// is in, so a holder that lets go and enters again at once finds the gate taken and waits its turn:
// no healthy holder can starve a waiter. Each holder writes a new holding count into the lock
// file, so that a waiter sees the lock change hands.
//
// Entering is bounded: it gives up with isBusy() set when one holder (a thread or another process)
// kept the lock for the whole waitLimit, as a stopped or hung instance in another host does; each
// change of holder starts that time again, up to waitCeiling in all. After such a give-up, later
// entries give up at once while that same holder still keeps the lock (several calls in a row do
// not add their waits up), and wait in full again as soon as another holder has it. Entering also
// fails loudly (false, not busy) when a lock file cannot be opened, instead of pretending to hold
// the lock. Never on the audio thread.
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
    // The gate that orders the processes waiting for that lock, beside it.
    static juce::File gateFileFor (const juce::String& name);

    // How long one holder may keep the lock before enter() gives up; the same for every name in the
    // process.
    static constexpr std::chrono::milliseconds defaultWaitLimit { 2000 };
    static std::chrono::milliseconds waitLimit();
    // No wait lasts longer than this, however often the lock changes hands meanwhile.
    static std::chrono::milliseconds waitCeiling();
    // Tests shorten the wait; the product never calls this.
    static void setWaitLimit (std::chrono::milliseconds limit);

    struct NameState;

private:
    bool enterBetweenProcesses (const juce::File& lockFile, const juce::File& gateFile, std::chrono::steady_clock::time_point ceiling);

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
