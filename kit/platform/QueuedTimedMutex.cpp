#include "kit/platform/QueuedTimedMutex.h"

#include <algorithm>

namespace zavrok::platform
{
bool QueuedTimedMutex::lock (std::chrono::milliseconds patience, Clock::time_point ceiling)
{
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard (mutex);

    if (held && reentrant && owner == me)
    {
        ++depth;
        return true;
    }
    if (! held)
    {
        held = true;
        owner = me;
        depth = 1;
        ++holding;
        return true;
    }
    if (givenUpOn == holding)
        return false; // the holder another waiter gave up on still keeps it

    Waiter waiter { me };
    const auto place = queue.insert (queue.end(), &waiter);
    auto seenHolding = holding;
    auto giveUpAt = std::min (Clock::now() + patience, ceiling);

    for (;;)
    {
        handedOver.wait_until (guard, giveUpAt, [&] { return waiter.handedTheLock || holding != seenHolding; });
        if (waiter.handedTheLock)
            return true; // unlock() made this thread the owner

        const auto now = Clock::now();
        if (holding != seenHolding)
        {
            // A healthy holder let go: the next one gets the whole patience again.
            seenHolding = holding;
            giveUpAt = std::min (now + patience, ceiling);
            continue;
        }
        if (now >= giveUpAt)
        {
            queue.erase (place);
            givenUpOn = holding; // also at the ceiling: the next caller must not wait again
            return false;
        }
    }
}

void QueuedTimedMutex::unlock()
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (! held || --depth > 0)
        return;

    ++holding;
    givenUpOn.reset();
    if (queue.empty())
    {
        held = false;
        owner = {};
        return;
    }

    auto* next = queue.front();
    queue.pop_front();
    owner = next->thread;
    depth = 1;
    next->handedTheLock = true;
    handedOver.notify_all();
}

int QueuedTimedMutex::waiting()
{
    const std::lock_guard<std::mutex> guard (mutex);
    return (int) queue.size();
}
} // namespace zavrok::platform
