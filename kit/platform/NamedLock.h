#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zavrok::platform
{
// A lock shared by every thread of every process of this user, named like a system mutex.
// Two parts: a process-wide mutex per name (flock alone says nothing about threads sharing a
// descriptor) and flock(LOCK_EX) on a file "<name>.lock" in the per-user "ZAVROK" folder (mode
// 0600). Entering waits without a time limit and fails loudly (false) when the lock file cannot
// be opened, instead of pretending to hold the lock.
class NamedLock
{
public:
    explicit NamedLock (const juce::String& name);
    ~NamedLock();

    bool enter();
    void exit();
    bool isHeld() const { return held; }

    // The lock file of a name, below the per-user folder; an empty File when there is none.
    static juce::File lockFileFor (const juce::String& name);

private:
    juce::String name;
    int descriptor = -1;
    bool held = false;
    std::shared_ptr<std::mutex> processMutex;

    JUCE_DECLARE_NON_COPYABLE (NamedLock)
};

// Enters on construction, exits on destruction; check isLocked() before writing.
class ScopedNamedLock
{
public:
    explicit ScopedNamedLock (const juce::String& name) : lock (name) { lock.enter(); }
    bool isLocked() const { return lock.isHeld(); }

private:
    NamedLock lock;
};
} // namespace zavrok::platform
