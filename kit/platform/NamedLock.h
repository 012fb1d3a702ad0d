#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

namespace zavrok::platform
{
// A lock shared by every thread of every process of this user, named like a system mutex.
// Three parts, taken in this order: a process-wide queue per name (waiting threads get in in the
// order they came; flock alone would let the thread that lets go win again), the queue between
// processes kept in the gate "<name>.gate", and the lock itself, flock(LOCK_EX) on "<name>.lock",
// both files in the per-user "ZAVROK" folder. A waiting process draws a ticket from the gate (its
// first 8 bytes count the tickets drawn) and keeps a range lock on byte firstTicketOffset + ticket
// while it waits; it tries the lock only while no earlier ticket is still kept, so processes get
// in in the order they came, and a holder that lets go and enters again at once waits its turn.
// A waiter that dies leaves the queue with its range lock.
//
// Each holder writes a new holding count into the lock file, so that a waiter sees the lock change
// hands. Older versions write no count, but open the lock file for each holding and close it when
// they let go: a waiter also counts the lock file's closes by writers (inotify), so that an older
// holder that lets go and takes it again is not one holder that keeps it.
//
// Entering is bounded: it gives up with isBusy() set when one holder (a thread or another process)
// kept the lock for the whole waitLimit, as a stopped or hung instance in another host does; each
// change of holder starts that time again, up to the end of the thread's LockWaitBudget (one
// waitCeiling for the whole user action). After a give-up, later entries give up at once while
// that same holder still keeps the lock, and so do the later entries of the same action whoever
// keeps it. Entering also fails loudly (false, not busy, getProblem() naming the file and why)
// when the lock file or the gate is not a plain file of this user's with no other name (a folder,
// a link, a hard link), instead of pretending to hold the lock or writing into another file.
// Never on the audio thread.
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
    // The gate that orders the processes waiting for that lock, beside it.
    static juce::File gateFileFor (const juce::String& name);
    static constexpr juce::int64 firstTicketOffset = 4096;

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
    bool enterBetweenProcesses (const juce::File& lockFile, const juce::File& gateFile, std::chrono::steady_clock::time_point end);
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
