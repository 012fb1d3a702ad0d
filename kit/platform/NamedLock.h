#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

namespace zavrok::platform
{
// A lock shared by every thread of every process of this user, named like a system mutex. Two
// parts, taken in this order: a process-wide queue per name (threads of this process get in in
// the order they came), then flock(LOCK_EX | LOCK_NB) on "<name>.lock" in the per-user "ZAVROK"
// folder, tried again every millisecond until the wait ends. A waiting process leaves no trace
// anywhere, so a waiter that is stopped, killed or slow keeps no one out of a lock that is free;
// only a holder can keep others out, and only for one wait.
//
// Each holder writes a new holding count at the start of the lock file, so that a waiter sees the
// lock change hands. Entering gives up with isBusy() set when one holder (a thread or another
// process) kept the lock for the whole waitLimit, as a stopped or hung instance in another host
// does; each change of holder starts that time again, up to the end of the thread's
// LockWaitBudget (one waitCeiling for the whole user action). After a give-up, a later entry that
// finds the lock still taken by that same holder gives up at once, and so do the later entries of
// the same action whoever keeps it. A process that has just let a lock go waits a moment before
// it takes it again, so that a process polling for it gets its turn.
//
// Entering also fails loudly (false, not busy, getProblem() naming the file and why) when the lock
// file is not a plain file of this user's with no other name (a folder, a link, a hard link), or
// when others could reach it: a lock file readable by others is made owner-only and looked at
// again; where the file system keeps its own modes (vfat, exFAT, a CIFS share refuse the change,
// ntfs-3g without permissions ignores it), a lock file whose folder lets no one else in is used as
// it is. Never on the audio thread.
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
    // After an enter() that failed without being busy: which file could not be used and why, as
    // a phrase for a message ("the lock file "x.lock" is a folder").
    juce::String getProblem() const { return problem; }
    // The problem of the last enter() on the calling thread (empty when it got in or was busy),
    // for callers that reach the lock through layers that only say yes or no: they forget it
    // before the call, so that a failure that entered no lock names none.
    static juce::String lastProblemOnThisThread();
    static void forgetLastProblemOnThisThread();

    // The lock file of a name, below the per-user folder; an empty File when there is none.
    static juce::File lockFileFor (const juce::String& name);

    // How long one holder may keep the lock before enter() gives up; the same for every name in the
    // process.
    static constexpr std::chrono::milliseconds defaultWaitLimit { 2000 };
    static std::chrono::milliseconds waitLimit();
    // One user action waits no longer than this in all, however often the lock changes hands.
    static std::chrono::milliseconds waitCeiling();
    // Tests shorten the wait; the product never calls this.
    static void setWaitLimit (std::chrono::milliseconds limit);

    struct NameState;

private:
    bool enterBetweenProcesses (const juce::File& lockFile, std::chrono::steady_clock::time_point end);
    bool failEntering (bool heldElsewhere, const juce::String& why);

    juce::String name, problem;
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
    juce::String getProblem() const { return lock.getProblem(); }

private:
    NamedLock lock;
};
} // namespace zavrok::platform
