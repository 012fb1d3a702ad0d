#pragma once

#include <functional>

// What an open window does for the processor when the host's Section or knobs move (message
// thread): it stores a host's move carrying it into the window's history, as the processor's
// storeHostMove does for the baseline, and it shows a section the host chose, with the window's
// pending edits stored first. It also takes in the host's moves not followed yet, on request (a
// save), as it does before its own actions.
struct HostMoveWindow
{
    virtual ~HostMoveWindow() = default;
    virtual void storeHostMoveWithHistory (const std::function<void()>& change) = 0;
    virtual void showSectionChosenByHost (int section) = 0;
    virtual void followHostMoves() = 0;
};
