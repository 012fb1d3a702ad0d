#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace zavrok::platform
{
// A lock between the threads of one process that lets its waiters in in the order they came: the
// holder that lets go hands the lock to the longest waiter, so a thread that takes it again at once
// can never starve the others (a plain mutex lets the thread that is already running win each
// time). Waiting is bounded twice: a waiter gives up when one holder has kept the lock for
// `patience` (each hand-over starts that time again, so a queue of healthy holders is waited out),
// and in any case at `ceiling`. Once a waiter has given up on a holder (for either reason), later
// waiters give up at once for as long as that same holder keeps it, so that several calls in a row
// behind a hung thread never add their waits up. Any thread but the audio thread.
class QueuedTimedMutex
{
public:
    using Clock = std::chrono::steady_clock;

    // reentrant: the thread that holds the lock may take it again (and lets go as often).
    explicit QueuedTimedMutex (bool isReentrant = false) : reentrant (isReentrant) {}

    // True once held; false when the wait gave up as above.
    bool lock (std::chrono::milliseconds patience, Clock::time_point ceiling);
    void unlock();

private:
    struct Waiter
    {
        std::thread::id thread;
        bool handedTheLock = false;
    };

    const bool reentrant;
    std::mutex mutex;
    std::condition_variable handedOver;
    std::list<Waiter*> queue; // longest waiter first; each lives on its waiting thread's stack
    bool held = false;
    std::thread::id owner;
    int depth = 0;
    // Counts the holders so far: a waiter sees from it that the lock changed hands.
    std::uint64_t holding = 0;
    // The holding a waiter gave up on, while it lasts.
    std::optional<std::uint64_t> givenUpOn;
};
} // namespace zavrok::platform
