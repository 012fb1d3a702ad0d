/*
 * Keeps a vector of snapshots with a cursor on the current one. push drops the redo tail, then
 * appends an entry, replaces the newest one during a coalescing run, or removes it when the run
 * returns to the entry before. step moves the cursor and hands back the entry.
 */
#include "kit_editor/KitEditHistory.h"

void KitEditHistory::reset (KitSnapshot first)
{
    entries.clear();
    entries.push_back (std::move (first));
    cursor = 0;
    lastPushCoalescable = false;
}

bool KitEditHistory::push (KitSnapshot snapshot, bool coalesce)
{
    if (suspended || entries.empty() || snapshot.signature == entries[cursor].signature)
        return false;

    entries.erase (entries.begin() + (std::ptrdiff_t) cursor + 1, entries.end());

    // Example: entries A and B, where B came from typing; further typing that matches A's
    // signature removes B and puts the cursor back on A.
    if (coalesce && lastPushCoalescable && cursor != 0 && snapshot.signature == entries[cursor - 1].signature)
    {
        // The run of typing ended where it began (a rename taken back): no step is left of it.
        entries.pop_back();
        --cursor;
        lastPushCoalescable = false;
        return true;
    }
    if (coalesce && lastPushCoalescable && cursor != 0)
    {
        entries[cursor] = std::move (snapshot);
    }
    else
    {
        entries.push_back (std::move (snapshot));
        cursor = entries.size() - 1;
        // Past 128 entries the oldest is dropped, and the cursor moves down with it.
        if (entries.size() > maxEntries)
        {
            entries.erase (entries.begin());
            --cursor;
        }
    }

    lastPushCoalescable = coalesce;
    return true;
}

const KitSnapshot* KitEditHistory::step (int direction)
{
    if (entries.empty() || (direction < 0 && cursor == 0) || (direction > 0 && ! canRedo()) || direction == 0)
        return nullptr;

    cursor = direction < 0 ? cursor - 1 : cursor + 1;
    return &entries[cursor];
}
