#pragma once

#include "kit_editor/KitDraft.h"

#include <vector>

// Undo and redo of the kit editor page: snapshots of the draft and its edit buffers, oldest first,
// at most 128. A run of typing makes one entry: pushes marked coalescing replace the newest entry
// when it came from such a push too (never the first entry). Message thread.
class KitEditHistory
{
public:
    static constexpr size_t maxEntries = 128;

    // Starts over with the snapshot of a freshly loaded kit as the only entry.
    void reset (KitSnapshot first);

    // Records a change. Ignored while suspended, before reset, and when the signature equals the
    // entry at the cursor (a change of previews alone is not an edit). Drops the entries redo
    // could have restored. A coalescing push back to the entry before its run removes the run's
    // entry. True when an entry was added, replaced or removed.
    bool push (KitSnapshot snapshot, bool coalesce);

    // Moves the cursor one entry back (-1) or forward (+1) and returns that entry; null when there
    // is none that way.
    const KitSnapshot* step (int direction);

    bool canUndo() const { return cursor > 0; }
    bool canRedo() const { return cursor + 1 < entries.size(); }
    bool isEmpty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
    const KitSnapshot& current() const { return entries[cursor]; }

    // The next push appends even when it is marked coalescing (Return, focus loss, undo, a rename
    // started or finished, a load).
    void endCoalescing() { lastPushCoalescable = false; }

    bool suspended = false;

private:
    std::vector<KitSnapshot> entries;
    size_t cursor = 0;
    bool lastPushCoalescable = false;
};

// Suspends the history for its lifetime and restores the previous state.
class ScopedHistorySuspension
{
public:
    explicit ScopedHistorySuspension (KitEditHistory& h) : history (h), previous (h.suspended) { history.suspended = true; }
    ~ScopedHistorySuspension() { history.suspended = previous; }

private:
    KitEditHistory& history;
    bool previous;
};
