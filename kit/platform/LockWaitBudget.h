#pragma once

#include <chrono>

namespace zavrok::platform
{
// One user action (opening the window, a save, an assistant's request) waits for locks within one
// budget: every lock the thread enters while the outermost LockWaitBudget lives shares its end,
// NamedLock::waitCeiling() after it began, and once one of those entries has given up, the later
// ones give up at once instead of waiting again. Budgets made inside another join it. A thread
// with no budget gives each entry a budget of its own. Lives on the stack of the thread it serves.
class LockWaitBudget
{
public:
    LockWaitBudget();
    ~LockWaitBudget();

    // When the current thread's waits must end: its action's end, else a full ceiling from now.
    static std::chrono::steady_clock::time_point end();
    // Whether an entry of the current thread's action has given up already.
    static bool isSpent();
    // An entry gave up: the rest of the action gives up at once.
    static void spend();

    LockWaitBudget (const LockWaitBudget&) = delete;
    LockWaitBudget& operator= (const LockWaitBudget&) = delete;
};
} // namespace zavrok::platform
