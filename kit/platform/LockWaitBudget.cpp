/*
 * Keeps one per-thread record of the outermost LockWaitBudget: how deeply budgets are nested, the
 * end fixed when the outermost began, and whether an entry has given up.
 */
#include "kit/platform/LockWaitBudget.h"

#include "kit/platform/NamedLock.h"

namespace zavrok::platform
{
namespace
{
struct Action
{
    int depth = 0;
    std::chrono::steady_clock::time_point end;
    bool spent = false;
};

thread_local Action action;
} // namespace

LockWaitBudget::LockWaitBudget()
{
    // Only the outermost budget sets the end and clears spent; inner ones just add depth.
    if (action.depth++ == 0)
    {
        action.end = std::chrono::steady_clock::now() + NamedLock::waitCeiling();
        action.spent = false;
    }
}

LockWaitBudget::~LockWaitBudget() { --action.depth; }

std::chrono::steady_clock::time_point LockWaitBudget::end()
{
    return action.depth > 0 ? action.end : std::chrono::steady_clock::now() + NamedLock::waitCeiling();
}

bool LockWaitBudget::isSpent() { return action.depth > 0 && action.spent; }

void LockWaitBudget::spend()
{
    // Without a budget the give-up is not remembered, so isSpent stays false and later entries
    // wait again.
    if (action.depth > 0)
        action.spent = true;
}
} // namespace zavrok::platform
